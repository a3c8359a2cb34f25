#pragma once
/// The steps of building the registry whose cost grows with the number of tests,
/// kept apart so that their tests can feed them sequences the program does not have.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zelk/declaration.hpp"

namespace zelk::detail {

/// The namespace part of declarations' full names (declared_qualifier), read once for
/// the declarations that share it: the tests of one namespace of one file follow each
/// other in the records, and their scope types' mangled names differ only in the
/// last component.
class QualifierCache {
public:
    /// declared_qualifier(d); the text is valid until the next call.
    std::string_view of(const Declaration& d);

private:
    /// The namespace components of the last plain mangled name read.
    std::string_view last_prefix_;
    std::string last_qualifier_;
    bool has_last_ = false;
};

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
