#pragma once
/// The registry as registry.cpp builds it, shared with registry_place.cpp, which builds
/// the registry of one test for a child of the process-per-test mode.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "harness/registry_names.hpp"
#include "zelk/registry.hpp"

namespace zelk::detail {

/// A test registered at run time, kept for the whole process.
struct Registered {
    TestRegistration registration;
};

struct RuntimeList {
    std::mutex lock;
    std::vector<std::unique_ptr<Registered>> tests;
};

inline RuntimeList& runtime_list() {
    // Never destroyed: entries refer to it until the process ends.
    static RuntimeList* list = new RuntimeList();
    return *list;
}

/// Where one test of the registry comes from: a declaration (and one of its rows or
/// types), or a test registered at run time.
struct Found {
    /// The declaration; null for a test registered at run time.
    const Declaration* origin = nullptr;
    /// The row or type of a declaration that makes several tests; null otherwise.
    const Variant* variant = nullptr;
    const Registered* registered = nullptr;
    /// Into the built registry's list of paths (one per source file).
    std::string_view path;
    /// Its place in the records (registry_place.hpp): the record's number, and the
    /// row's or type's for a declaration that makes several tests.
    std::uint64_t record = 0;
    std::uint64_t variant_number = 0;
};

/// What tells a test's body from the others: its function and its context.
using BodyKey = std::tuple<std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t>;

inline BodyKey body_key(const TestBody& body) {
    return {reinterpret_cast<std::uintptr_t>(body.test_fn),
            reinterpret_cast<std::uintptr_t>(body.slot_fn),
            reinterpret_cast<std::uintptr_t>(body.context_fn),
            reinterpret_cast<std::uintptr_t>(body.context)};
}

/// Texts that live as long as the registry: the full names. Each text is put in a
/// large block of its own kind, so that a name costs no allocation of its own and a
/// text once kept never moves.
class TextStore {
public:
    std::string_view keep(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
        const std::size_t size = a.size() + b.size() + c.size();
        if (size > left_) {
            const std::size_t block = std::max(size, kBlockSize);
            blocks_.push_back(std::make_unique<char[]>(block));
            next_ = blocks_.back().get();
            left_ = block;
        }
        char* const start = next_;
        char* out = std::copy(a.begin(), a.end(), start);
        out = std::copy(b.begin(), b.end(), out);
        out = std::copy(c.begin(), c.end(), out);
        next_ = out;
        left_ -= size;
        return {start, size};
    }

private:
    static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

/// A declaration's full name, or the name its rows or types add their suffixes to.
inline std::string_view declared_name(const Declaration& d, QualifierCache& qualifiers,
                                      TextStore& texts) {
    return texts.keep(qualifiers.of(d), std::string_view(d.name));
}

/// The built registry. Its entries' texts refer into it, so it lives until the
/// process ends.
struct BuiltRegistry {
    /// The source paths, each made once for the declarations of one file.
    std::deque<std::string> paths;
    /// The full names.
    TextStore names;
    /// The tests in name order, and pointers to them.
    std::vector<TestEntry> entries;
    std::vector<const TestEntry*> sorted;
    /// The tests that have a suite fixture, by their bodies, in key order.
    std::vector<std::pair<BodyKey, const SuiteGroup*>> suites;
    /// Where each test comes from, in the order of the records, and the number of each
    /// entry's test in it.
    std::vector<Found> found;
    std::vector<std::size_t> origins;
};

/// The registry once declared_tests() has built it (on the thread that asked, before
/// any run); null before.
extern BuiltRegistry* built_registry;

/// Adds the test `found` names to the built registry (in name order).
void add_entry(BuiltRegistry& built, std::size_t found, std::string_view name);
/// The entries' pointers and the table of suite fixtures, once every entry is added.
void finish_entries(BuiltRegistry& built);

} // namespace zelk::detail
