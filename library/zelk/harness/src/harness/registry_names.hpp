#pragma once
/// How the registry derives what it shows of a declaration: the namespace part of its
/// full name from the compiler's text of its scope type or function, the column of
/// its name, and its source path.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zelk/declaration.hpp"

namespace zelk::detail {

/// The namespace part ("a::b::", or "" for the global namespace) of a test's full
/// name, read from a compiler's text of `<namespaces>::<marker>...` (a signature or a
/// readable type name). Anonymous namespaces add nothing to the name.
std::string qualifier_from_signature(std::string_view signature, std::string_view marker);

/// The namespaces of a scope type from its mangled name ("N3app5testsE..."), when the
/// name has the plain form of types in namespaces; nothing otherwise.
std::optional<std::string> qualifier_from_mangled_name(std::string_view mangled);

/// The namespace part of a declaration's full name, from its scope text.
std::string declared_qualifier(const Declaration& declaration);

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

/// The column of a declared name: from the macro's position as this compiler reports
/// it, the macro's name and the text of its arguments.
std::uint64_t declared_name_column(const Declaration& declaration);

/// A path as the reports show it: relative to base_dir when it lies inside it, with
/// "/" between the parts.
std::string portable_path(std::string_view path, std::string_view base_dir = {});

} // namespace zelk::detail
