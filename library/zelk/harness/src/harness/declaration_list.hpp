#pragma once
/// The declarations the macros of zelk/declare.hpp made, as the registry reads them:
/// the list that declare() links while the program starts and the linker section's
/// slots, numbered in one order that a run and the children of the process-per-test
/// mode agree on (registry_place.hpp).

#include <cstdint>
#include <span>
#include <vector>

#include "zelk/declaration.hpp"

namespace zelk::detail {

/// The slots of the linker section `zelk_declarations`, in the order the linker put
/// them (an empty slot is null); none where declarations are linked by declare().
std::span<Declaration* const> section_declarations();

/// How many declarations declare() linked while the program started.
std::uint64_t linked_declaration_count();

/// Every declaration in record order: first those linked while the program started,
/// in the order they were linked, then the section's slots (null for an empty one).
std::vector<const Declaration*> declaration_records();

/// The declaration of record `number`, found without making the list of records; null
/// past the declarations or for an empty slot.
const Declaration* declaration_record(std::uint64_t number);

} // namespace zelk::detail
