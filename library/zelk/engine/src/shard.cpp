/*
 * Deals the entries out to shards in turn by the rank of their name, while those kept stay in
 * their incoming order.
 */
#include "engine/shard.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string_view>

namespace zelk::detail {

std::vector<TestEntry> take_shard(const ShardSpec& shard, std::vector<TestEntry> entries) {
    // Also keeps a total of 0 away from the divisions below.
    if (shard.total <= 1) {
        return entries;
    }
    std::vector<std::size_t> by_name(entries.size());
    std::iota(by_name.begin(), by_name.end(), std::size_t{0});
    std::stable_sort(by_name.begin(), by_name.end(), [&](std::size_t a, std::size_t b) {
        // std::string_view compares as unsigned bytes: the byte order of the names.
        return entries[a].descriptor.name.text() < entries[b].descriptor.name.text();
    });
    std::vector<bool> member(entries.size(), false);
    for (std::size_t k = 0; k < by_name.size(); ++k) {
        // With total 3 and index 1, ranks 1, 4, 7 and so on are members.
        member[by_name[k]] = k % shard.total == shard.index;
    }
    std::vector<TestEntry> kept;
    // Enough for the largest shard: 10 entries in 3 shards reserve 4.
    kept.reserve(entries.size() / shard.total + 1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (member[i]) {
            kept.push_back(std::move(entries[i]));
        }
    }
    return kept;
}

} // namespace zelk::detail
