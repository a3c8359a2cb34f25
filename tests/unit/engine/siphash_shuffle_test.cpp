/*
 * Pins down the SipHash code and the shuffle with fixed expected values. The hasher is checked
 * first, against known digests and for input written in pieces. The later tests build prepared
 * entries and check the hash over their names, the order that a seed produces, and how the seed
 * itself is chosen. Because the values are exact, a change to the hashed bytes or to the shuffle
 * steps shows up here as a failure.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/selection.hpp"
#include "engine/siphash.hpp"

namespace {

using zelk::detail::SipHasher;

// Byte i has the value i, so the text starts with a zero byte. It has to be passed on with its
// length, as a std::string does, and not as a C string.
std::string counting_bytes(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += static_cast<char>(i);
    }
    return s;
}

TEST(SipHash, MatchesPublishedSipHash24Vectors) {
    // Key 00 01 .. 0f, message 00 01 .. (n-1), from the reference vectors.
    struct Case {
        std::size_t length;
        std::uint64_t expected;
    };
    // SipHash reads blocks of 8 bytes. Length 0 has no block, 8 fills exactly one, and 15 and 63
    // stop one byte short of the next, which gives the longest possible tail.
    const Case cases[] = {
        {0, 0x726fdb47dd0e0e31ull},  {1, 0x74f839c593dc67fdull},  {2, 0x0d6c8009d9a94f5aull},
        {3, 0x85676696d7fb7e2dull},  {4, 0xcf2794e0277187b7ull},  {8, 0x93f5f5799a932462ull},
        {15, 0xa129ca6149be45e5ull}, {63, 0x958a324ceb064572ull},
    };
    for (const Case& c : cases) {
        // The key bytes are read as two little-endian words, so 00 to 07 become
        // 0x0706050403020100. The 2 and 4 are the round counts of SipHash-2-4.
        SipHasher h(0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull, 2, 4);
        h.write(counting_bytes(c.length));
        EXPECT_EQ(h.finish(), c.expected) << "length " << c.length;
    }
}

TEST(SipHash, WritingPiecewiseEqualsWritingAtOnce) {
    SipHasher whole = SipHasher::sip13_zero_key();
    whole.write(counting_bytes(27));
    SipHasher pieces = SipHasher::sip13_zero_key();
    const std::string bytes = counting_bytes(27);
    // The pieces hold 5, 9 and 13 bytes. The first leaves a block unfinished, the second completes
    // it and leaves 6 bytes over, and the third starts from that remainder, so bytes held between
    // writes are covered.
    pieces.write(std::string_view(bytes).substr(0, 5));
    pieces.write(std::string_view(bytes).substr(5, 9));
    pieces.write(std::string_view(bytes).substr(14));
    EXPECT_EQ(whole.finish(), pieces.finish());
}

zelk::detail::PreparedEntry prepared(zelk::detail::TestId id, std::string_view name,
                                     zelk::LabelPadding padding) {
    zelk::detail::PreparedEntry p;
    p.id = id;
    p.entry.descriptor.name = zelk::TestLabel::from_static(name).with_padding(padding);
    return p;
}

TEST(Shuffle, NamesHashOfOneTestNamedAbHashesTheDocumented27Bytes) {
    // 01 00.. (count), 02 00.. (padded form), "ab", ff, 00.. (no alignment).
    std::vector<zelk::detail::PreparedEntry> list;
    // The count, the form and the alignment take 8 bytes each, the name takes 2 and the ff after
    // it 1: 8 + 8 + 2 + 1 + 8 = 27.
    list.push_back(prepared(0, "ab", zelk::LabelPadding::None));
    EXPECT_EQ(zelk::detail::shuffle_names_hash(list), 0x5e4bfdad8b7e1891ull);
}

TEST(Shuffle, OrderForSeedsMatchesAnIndependentComputation) {
    // Expected permutations computed by a separate implementation of the algorithm.
    struct Case {
        std::uint64_t seed;
        // Element i is the id that ends up at position i, not the place that entry i moves to. For
        // seed 0, {2, 1, 3, 0, 4} puts "b::three" first and "a::one" fourth.
        std::array<zelk::detail::TestId, 5> order;
    };
    const Case cases[] = {
        {0, {2, 1, 3, 0, 4}},
        {1, {0, 2, 3, 1, 4}},
        {42, {2, 0, 4, 1, 3}},
        {18446744073709551615ull, {2, 0, 3, 4, 1}},
    };
    for (const Case& c : cases) {
        std::vector<zelk::detail::PreparedEntry> list;
        const char* names[] = {"a::one", "a::two", "b::three", "c::four", "c::five"};
        // Ids start out equal to the index in names, which lets the check below find the expected
        // name through the expected id.
        for (zelk::detail::TestId i = 0; i < 5; ++i) {
            list.push_back(prepared(i, names[i], zelk::LabelPadding::None));
        }
        zelk::detail::shuffle_entries(c.seed, list);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(list[i].id, c.order[i]) << "seed " << c.seed << " position " << i;
            // Each entry keeps its id together with its name.
            EXPECT_EQ(list[i].entry.descriptor.name.text(), names[c.order[i]]);
        }
    }
}

TEST(Shuffle, EmptyAndSingleListsAreUnchanged) {
    std::vector<zelk::detail::PreparedEntry> empty;
    zelk::detail::shuffle_entries(7, empty);
    EXPECT_TRUE(empty.empty());
    std::vector<zelk::detail::PreparedEntry> one;
    // An id of 5 at position 0 would show up if the shuffle renumbered entries by position.
    one.push_back(prepared(5, "x", zelk::LabelPadding::None));
    zelk::detail::shuffle_entries(0, one);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].id, 5u);
}

TEST(Shuffle, AlignmentModeChangesTheNamesHash) {
    static const char* const names[] = {"t0", "t1", "t2", "t3"};
    auto run = [](zelk::LabelPadding padding) {
        std::vector<zelk::detail::PreparedEntry> list;
        for (zelk::detail::TestId i = 0; i < 4; ++i) {
            list.push_back(prepared(i, names[i], padding));
        }
        return zelk::detail::shuffle_names_hash(list);
    };
    // The names are the same in both lists and only the padding differs, so the padding must be
    // part of the hashed bytes.
    EXPECT_NE(run(zelk::LabelPadding::None), run(zelk::LabelPadding::OnRight));
}

TEST(ShuffleSeed, GivenSeedWinsEvenWithoutTheSwitchAndClockSeedsOtherwise) {
    zelk::detail::RunSettings s;
    EXPECT_FALSE(zelk::detail::shuffle_seed(s).has_value());
    // Zero counts as a given seed: what matters is that a value is present, not what it is. The
    // shuffle switch is still off here.
    s.shuffle_seed = 0;
    EXPECT_EQ(zelk::detail::shuffle_seed(s), std::optional<std::uint64_t>(0));
    zelk::detail::RunSettings clock;
    clock.shuffle = true;
    auto seed = zelk::detail::shuffle_seed(clock);
    ASSERT_TRUE(seed.has_value());
    EXPECT_GT(*seed, 1'600'000'000'000'000'000ull); // after September 2020, in nanoseconds
}

} // namespace
