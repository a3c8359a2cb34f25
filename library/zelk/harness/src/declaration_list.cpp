#include "harness/declaration_list.hpp"

#include <algorithm>
#include <mutex>

namespace zelk::detail {
namespace {

// The declarations linked while the program starts. A plain pointer with a constant
// initialiser: it is null before any dynamic initialiser runs, whichever file's
// initialisers run first.
constinit Declaration* declarations_head = nullptr;

std::mutex& declarations_lock() {
    static std::mutex lock;
    return lock;
}

} // namespace

#if defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
// The bounds the linker gives the section of declaration pointers (zelk/declare.hpp);
// weak, so that a program without declarations links too.
extern "C" {
// NOLINTBEGIN(bugprone-reserved-identifier): the names the linker gives the bounds.
[[gnu::weak, gnu::visibility("hidden")]] extern Declaration* const __start_zelk_declarations[];
[[gnu::weak, gnu::visibility("hidden")]] extern Declaration* const __stop_zelk_declarations[];
// NOLINTEND(bugprone-reserved-identifier)
}

/// The section's slots, in the order the linker put them.
std::span<Declaration* const> section_declarations() {
    if (__start_zelk_declarations == nullptr || __stop_zelk_declarations == nullptr) {
        return {};
    }
    return {__start_zelk_declarations, __stop_zelk_declarations};
}
#else
std::span<Declaration* const> section_declarations() {
    return {};
}
#endif

// The records, numbered in one order that a run and its children agree on: first the
// declarations linked while the program started, in the order they were linked, then
// the section's slots (an empty slot keeps its number), then the tests registered at
// run time, in the order they were registered.

/// How many declarations were linked while the program started.
std::uint64_t linked_declaration_count() {
    std::uint64_t count = 0;
    for (const Declaration* d = declarations_head; d != nullptr; d = d->next) {
        ++count;
    }
    return count;
}

/// The declarations in record order (null for an empty slot of the section).
std::vector<const Declaration*> declaration_records() {
    std::vector<const Declaration*> records;
    records.reserve(linked_declaration_count() + section_declarations().size());
    for (const Declaration* d = declarations_head; d != nullptr; d = d->next) {
        records.push_back(d);
    }
    // The list holds the last one linked first.
    std::reverse(records.begin(), records.end());
    for (const Declaration* d : section_declarations()) {
        records.push_back(d);
    }
    return records;
}

/// The declaration of record `number`, found without making the list of records; null
/// past the declarations or for an empty slot.
const Declaration* declaration_record(std::uint64_t number) {
    const std::uint64_t linked = linked_declaration_count();
    if (number < linked) {
        const Declaration* d = declarations_head;
        for (std::uint64_t steps = linked - 1 - number; steps > 0; --steps) {
            d = d->next;
        }
        return d;
    }
    const std::span<Declaration* const> section = section_declarations();
    return number - linked < section.size() ? section[number - linked] : nullptr;
}

bool declare(Declaration& declaration) noexcept {
    // Initialisers of different files may run on different threads only if the
    // program starts threads before main(); the lock keeps the list whole then too.
    std::lock_guard<std::mutex> guard(declarations_lock());
    declaration.next = declarations_head;
    declarations_head = &declaration;
    return true;
}

} // namespace zelk::detail
