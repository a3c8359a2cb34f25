#pragma once
/// Where a test is among the registry's records, so that a child of the
/// process-per-test mode finds its one test without building the whole registry.
///
/// The records are numbered in one order that a program and every run of it agree on:
/// the declarations linked while the program started, in the order they were linked,
/// then the linker section's slots, then the tests registered at run time. A test's
/// place is its record's number ("R"), and for a row of a table or a type of a typed
/// test the row's or type's number too ("R.V"). The parent passes the place in
/// kTestPlaceVariable (engine/child_protocol.hpp); the child trusts it only when the
/// test there has exactly the name its command line asks for.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zelk/types.hpp"

namespace zelk::detail {

/// A registry as registry.cpp builds it.
struct BuiltRegistry;
struct BuiltRegistryDelete {
    void operator()(BuiltRegistry* registry) const noexcept;
};
using OwnedRegistry = std::unique_ptr<BuiltRegistry, BuiltRegistryDelete>;

/// The place of the test named `name` in the registry that declared_tests() built;
/// nothing when it has not been built or holds no such test.
std::optional<std::string> registry_place_of(std::string_view name);

/// A registry of the one test at `place`, made as the whole registry makes it, when
/// that test's full name is `name`; null when the place is malformed, out of range or
/// names another test. No other record is read.
OwnedRegistry registry_at_place(std::string_view place, std::string_view name);

/// In a child of the process-per-test mode whose parent named its test's place: the
/// registry of that one test (registry_at_place, with the name the command line asks
/// for); null otherwise, and the child builds the whole registry.
OwnedRegistry child_registry();

/// The tests of a built registry (one for registry_at_place).
std::span<const TestEntry* const> registry_tests(const BuiltRegistry& registry);

} // namespace zelk::detail
