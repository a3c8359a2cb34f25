#pragma once
/// SipHash with configurable round counts (SipHash-1-3 for the shuffle; 2-4 for the
/// published test vectors).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zelk::detail {

class SipHasher {
public:
    SipHasher(std::uint64_t key0, std::uint64_t key1, int compression_rounds,
              int finalization_rounds);
    /// SipHash-1-3 keyed with zero.
    static SipHasher sip13_zero_key() { return SipHasher(0, 0, 1, 3); }

    void write(std::string_view bytes);
    void write_u64_le(std::uint64_t value);
    void write_u8(std::uint8_t value);
    std::uint64_t finish() const;

private:
    void compress(std::uint64_t block);
    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;
    std::size_t tail_len_ = 0;
    std::uint64_t length_ = 0;
    int c_rounds_;
    int d_rounds_;
};

} // namespace zelk::detail
