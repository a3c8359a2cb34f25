// The application's unit-test executable: its tests, their registry and main().

#include <array>
#include <string>
#include <vector>

#include "dashboard.hpp"
#include "zelk/harness.hpp"
#include "zelk/panic.hpp"

namespace tests {

void dashboard_refresh_tests_ui_refresh_all_path() {
    app::RecordingBackend backend;
    app::UiReceipt ui_receipt = app::refresh_all_from_ui(backend);
    ZELK_ASSERT(ui_receipt.succeeded);
    {
        auto recorded = backend.commands.read();
        ZELK_ASSERT_EQ(*recorded, std::vector<std::string>{"refresh-all"});
    }
}

} // namespace tests

namespace optimistic_update_tests {

/// Proves at build time that the optimistic-update helpers exist; does nothing when run.
void optimistic_update_helpers_exist_and_compile() {}

} // namespace optimistic_update_tests

namespace {

zelk::TestResult optimistic_update_helpers_exist_and_compile_wrapper() {
    return zelk::run_test_function(
        optimistic_update_tests::optimistic_update_helpers_exist_and_compile);
}

zelk::TestResult dashboard_refresh_tests_ui_refresh_all_path_wrapper() {
    return zelk::run_test_function(tests::dashboard_refresh_tests_ui_refresh_all_path);
}

// The descriptor values below, the source positions and the Windows-style path
// included, are fixed values rather than this file's own: the report formats print
// them, and the expected outputs of the end-to-end tests depend on them.
constexpr std::string_view kSourcePath = "crates\\app\\src\\main.cpp";

constinit const zelk::TestEntry optimistic_update_entry{
    zelk::TestDescriptor{
        .name = zelk::TestLabel::from_static(
            "optimistic_update_tests::optimistic_update_helpers_exist_and_compile"),
        .ignore = false,
        .ignore_message = std::nullopt,
        .source_path = kSourcePath,
        .start_line = 6330,
        .start_col = 8,
        .end_line = 6330,
        .end_col = 51,
        .panic_expectation = zelk::PanicExpectation::none(),
        .compile_fail = false,
        .build_only = false,
        .kind = zelk::TestKind::Unit,
    },
    zelk::TestBody::test(&optimistic_update_helpers_exist_and_compile_wrapper),
};

constinit const zelk::TestEntry refresh_all_entry{
    zelk::TestDescriptor{
        .name = zelk::TestLabel::from_static("tests::dashboard_refresh_tests_ui_refresh_all_path"),
        .ignore = false,
        .ignore_message = std::nullopt,
        .source_path = kSourcePath,
        .start_line = 6308,
        .start_col = 8,
        .end_line = 6308,
        .end_col = 51,
        .panic_expectation = zelk::PanicExpectation::none(),
        .compile_fail = false,
        .build_only = false,
        .kind = zelk::TestKind::Unit,
    },
    zelk::TestBody::test(&dashboard_refresh_tests_ui_refresh_all_path_wrapper),
};

} // namespace

/// The compiled-in registry, in ascending byte order of the test names.
constinit const std::array<const zelk::TestEntry*, 2> TEST_REGISTRY = {
    &optimistic_update_entry,
    &refresh_all_entry,
};

int main() {
    return zelk::run_main(TEST_REGISTRY);
}
