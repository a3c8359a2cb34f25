#pragma once
/// Suite fixtures (zelk::SuiteFixture) over a run: how many tests of each group the run
/// will start, so that the last of them tears the shared object down.

#include <vector>

#include "base/records.hpp"
#include "zelk/registry.hpp"

namespace zelk::detail {

/// Whether a test of the built registry has a suite fixture.
bool registry_has_suite_groups();
/// The suite fixture group of a test of the registry (by its body), or null.
const SuiteGroup* suite_group_of_test(const TestBody& body);

/// Before a run: counts, for each group, the tests among `entries` that the run will
/// start (selected, not ignored). Nothing to do when no declared test has a group.
void plan_suite_fixtures(const RunSettings& settings, const std::vector<TestEntry>& entries);

/// After a run: destroys the objects whose group's last test did not run (a fail-fast
/// stop), on the calling thread, and forgets the counts.
void finish_suite_fixtures();

} // namespace zelk::detail
