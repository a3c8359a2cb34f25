// Which JUnit document a program writes: the application's executable keeps its own,
// a user program's is named after its executable and this machine.

#include <gtest/gtest.h>

#include <string>

#include "harness/build_system.hpp"
#include "platform/env.hpp"

namespace zelk::detail {
namespace {

TEST(ProgramFileStem, WithoutFolderAndExtension) {
    struct Case {
        const char* path;
        const char* stem;
    };
    const Case cases[] = {
        {"/work/build/my_tests", "my_tests"},
        {"C:\\ci\\suite.exe", "suite"},
        {"dir/a.b.tests", "a.b"},
        {"plain", "plain"},
        {"/opt/.hidden", ".hidden"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(program_file_stem(c.path), c.stem) << c.path;
    }
}

TEST(JunitDocumentOptions, ByTheProgramsSurface) {
    ProgramDefaults application;
    const JunitOptions fixed = junit_document_options(application);
    EXPECT_FALSE(fixed.ci_document);
    EXPECT_TRUE(fixed.suite_name.empty());

    ProgramDefaults user;
    user.user_surface = true;
    const JunitOptions ci = junit_document_options(user);
    EXPECT_TRUE(ci.ci_document);
    EXPECT_EQ(ci.suite_name, "unit_harness_registry");
    EXPECT_EQ(ci.host_name, platform::host_name());
}

} // namespace
} // namespace zelk::detail
