#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/selection.hpp"
#include "engine/shard.hpp"
#include "support/test_entry.hpp"

namespace {

using zelk::TestEntry;
using zelk::detail::RunSettings;
using zelk::detail::ShardSpec;

std::vector<TestEntry> entries(const std::vector<std::string_view>& list) {
    std::vector<TestEntry> out;
    for (std::string_view name : list) {
        out.push_back(test_support::make_entry(name));
    }
    return out;
}

std::vector<std::string> names(const std::vector<TestEntry>& list) {
    std::vector<std::string> out;
    for (const TestEntry& e : list) {
        out.emplace_back(e.descriptor.name.text());
    }
    return out;
}

TEST(TakeShard, MembersByPlaceInByteOrder) {
    const struct {
        std::uint64_t total;
        std::uint64_t index;
        std::vector<std::string_view> list;
        std::vector<std::string> members;
    } cases[] = {
        {1, 0, {"c", "a", "b"}, {"c", "a", "b"}},
        // Sorted: a b c d e; shard k holds positions k, k+3, ...; incoming order kept.
        {3, 0, {"e", "d", "c", "b", "a"}, {"d", "a"}},
        {3, 1, {"e", "d", "c", "b", "a"}, {"e", "b"}},
        {3, 2, {"e", "d", "c", "b", "a"}, {"c"}},
        // Byte order, not a locale's: capitals before small letters, "::" before
        // letters, a prefix before its extensions, 0xC3 after every ASCII byte. Sorted:
        // B a a::z a_b b \xC3\xA9.
        {2, 0, {"b", "B", "a::z", "a_b", "\xC3\xA9", "a"}, {"b", "B", "a::z"}},
        {2, 1, {"b", "B", "a::z", "a_b", "\xC3\xA9", "a"}, {"a_b", "\xC3\xA9", "a"}},
        // More shards than tests: the last shards are empty.
        {4, 1, {"y", "x"}, {"y"}},
        {4, 3, {"y", "x"}, {}},
        {2, 1, {}, {}},
        // Equal names are placed by their incoming order.
        {2, 0, {"same", "same", "other"}, {"same", "other"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.index << " of " << c.total);
        EXPECT_EQ(names(zelk::detail::take_shard(ShardSpec{c.index, c.total}, entries(c.list))),
                  c.members);
    }
}

TEST(TakeShard, ShardsPartitionTheListWhateverItsOrder) {
    const std::vector<std::string_view> sorted = {"a::1", "a::2", "b", "c::d::e", "c::d::f",
                                                  "d",    "e",    "f", "g",       "zz"};
    std::vector<std::string_view> reversed(sorted.rbegin(), sorted.rend());
    for (std::uint64_t total = 1; total <= 12; ++total) {
        std::vector<std::string> all;
        for (std::uint64_t index = 0; index < total; ++index) {
            std::vector<std::string> from_sorted =
                names(zelk::detail::take_shard(ShardSpec{index, total}, entries(sorted)));
            std::vector<std::string> from_reversed =
                names(zelk::detail::take_shard(ShardSpec{index, total}, entries(reversed)));
            std::reverse(from_reversed.begin(), from_reversed.end());
            EXPECT_EQ(from_sorted, from_reversed) << index << " of " << total;
            all.insert(all.end(), from_sorted.begin(), from_sorted.end());
        }
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all, std::vector<std::string>(sorted.begin(), sorted.end())) << total;
    }
}

TEST(TakeShard, SelectionTakesTheShardOfWhatTheFiltersKeep) {
    RunSettings s;
    s.filters = {"keep"};
    s.shard = ShardSpec{1, 2};
    // Kept by the filter, in byte order: keep::a keep::b keep::c; shard 1 holds keep::b.
    EXPECT_EQ(names(zelk::detail::select_tests(
                  s, entries({"keep::c", "drop::a", "keep::b", "drop::b", "keep::a"}))),
              std::vector<std::string>{"keep::b"});
}

} // namespace
