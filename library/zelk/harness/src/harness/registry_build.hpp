#pragma once
/// The sort of the registry's names (registry_sort.cpp), whose cost grows with the
/// number of tests, kept apart so that its tests can feed it sequences the program
/// does not have.

#include <cstddef>
#include <string_view>
#include <vector>

namespace zelk::detail {

/// A test's full name and the number of the test it names.
struct NamedTest {
    std::string_view name;
    std::size_t test = 0;
};

/// Sorts `tests` in ascending byte order of their names, keeping tests of equal names
/// in the order given. The records are mostly in order already (the tests of a file in
/// the order written or in the reverse order, the files in the order linked): the
/// ascending and strictly descending runs are found, and only runs that do not follow
/// each other in order are merged, so a registry in order costs about two comparisons
/// per test.
void sort_by_name(std::vector<NamedTest>& tests);

} // namespace zelk::detail
