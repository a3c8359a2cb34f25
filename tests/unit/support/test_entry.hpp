#pragma once
// Registry entries for the unit tests that hand lists of tests to the selection, the
// shard, the scheduler or the report: one named entry with a body, and the few
// settings of its descriptor the tests choose. Everything else is as a declared test
// has it by default (a unit test, no source place).

#include <string_view>
#include <utility>

#include "zelk/types.hpp"

namespace test_support {

inline zelk::TestResult passing_test() {
    return {};
}
inline zelk::TestResult passing_bench(zelk::Bencher&) {
    return {};
}

/// A test body that passes, and a benchmark body that passes.
inline zelk::TestBody passing_test_body() {
    return zelk::TestBody::test(&passing_test);
}
inline zelk::TestBody passing_bench_body() {
    return zelk::TestBody::bench(&passing_bench);
}

/// The descriptor settings a test may choose besides the name.
struct EntryOptions {
    bool ignore = false;
    zelk::PanicExpectation should_panic = zelk::PanicExpectation::none();
};

/// An entry named `name` that runs `body`.
inline zelk::TestEntry make_entry(zelk::TestLabel name, zelk::TestBody body = passing_test_body(),
                                  EntryOptions options = {}) {
    zelk::TestEntry entry;
    entry.descriptor.name = std::move(name);
    entry.descriptor.ignore = options.ignore;
    entry.descriptor.panic_expectation = options.should_panic;
    entry.body = body;
    return entry;
}

/// The same, named by static text (it must live as long as the entry is used).
inline zelk::TestEntry make_entry(std::string_view name, zelk::TestBody body = passing_test_body(),
                                  EntryOptions options = {}) {
    return make_entry(zelk::TestLabel::from_static(name), body, options);
}

/// An entry named by static text that runs the test function `fn`.
inline zelk::TestEntry make_entry(std::string_view name, zelk::TestFn fn,
                                  EntryOptions options = {}) {
    return make_entry(name, zelk::TestBody::test(fn), options);
}

} // namespace test_support
