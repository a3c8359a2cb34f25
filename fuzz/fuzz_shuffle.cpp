// Fuzz target: the reproducible shuffle.
// Input: an 8-byte little-endian seed, then test names separated by NUL bytes (each
// name's first byte also picks its alignment mode).
// Properties: the result is a permutation of the list (every test id exactly once,
// each still with its own name); shuffling a copy with the same seed gives the same
// order; zero or one entries stay as they are.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/selection.hpp"
#include "fuzz_support.hpp"

namespace {

std::vector<zelk::detail::PreparedEntry> entries(std::string_view bytes) {
    std::vector<zelk::detail::PreparedEntry> list;
    zelk::detail::TestId id = 0;
    while (true) {
        const std::size_t nul = bytes.find('\0');
        const std::string_view name = bytes.substr(0, nul);
        zelk::detail::PreparedEntry p;
        p.id = id++;
        const auto mode = !name.empty() && (static_cast<unsigned char>(name[0]) & 1) != 0
                              ? zelk::LabelPadding::OnRight
                              : zelk::LabelPadding::None;
        p.entry.descriptor.name = zelk::TestLabel::from_owned(std::string(name)).with_padding(mode);
        list.push_back(std::move(p));
        if (nul == std::string_view::npos) {
            break;
        }
        bytes.remove_prefix(nul + 1);
    }
    return list;
}

std::string order(const std::vector<zelk::detail::PreparedEntry>& list) {
    std::string text;
    for (const auto& p : list) {
        text += std::to_string(p.id) + " ";
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) {
        return 0;
    }
    std::uint64_t seed = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        seed |= static_cast<std::uint64_t>(data[i]) << (8 * i);
    }
    const auto original =
        entries(std::string_view(reinterpret_cast<const char*>(data) + 8, size - 8));

    auto shuffled = original;
    zelk::detail::shuffle_entries(seed, shuffled);
    auto again = original;
    zelk::detail::shuffle_entries(seed, again);

    FUZZ_CHECK(shuffled.size() == original.size(), order(shuffled));
    std::vector<bool> seen(original.size(), false);
    for (const auto& p : shuffled) {
        FUZZ_CHECK(p.id < original.size() && !seen[p.id], order(shuffled));
        seen[p.id] = true;
        FUZZ_CHECK(p.entry.descriptor.name.text() == original[p.id].entry.descriptor.name.text(),
                   order(shuffled));
        FUZZ_CHECK(p.entry.descriptor.name.padding() ==
                       original[p.id].entry.descriptor.name.padding(),
                   order(shuffled));
    }
    FUZZ_CHECK(order(shuffled) == order(again), order(shuffled) + "/ " + order(again));
    if (original.size() <= 1) {
        FUZZ_CHECK(order(shuffled) == order(original), order(shuffled));
    }
    return 0;
}
