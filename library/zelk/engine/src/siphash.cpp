/*
 * Computes a 64-bit SipHash over bytes fed in pieces. Writes gather in a tail word that is mixed
 * into the state once it holds eight bytes, so only the byte sequence counts, not how it was cut
 * into calls.
 */
#include "engine/siphash.hpp"

namespace zelk::detail {

namespace {
// `b` must lie between 1 and 63, as a shift by 64 is undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

inline void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
}
} // namespace

SipHasher::SipHasher(std::uint64_t k0, std::uint64_t k1, int c, int d)
    : v0_(k0 ^ 0x736f6d6570736575ull), v1_(k1 ^ 0x646f72616e646f6dull),
      v2_(k0 ^ 0x6c7967656e657261ull), v3_(k1 ^ 0x7465646279746573ull), c_rounds_(c), d_rounds_(d) {
}

void SipHasher::compress(std::uint64_t m) {
    v3_ ^= m;
    for (int i = 0; i < c_rounds_; ++i) {
        sip_round(v0_, v1_, v2_, v3_);
    }
    v0_ ^= m;
}

void SipHasher::write_u8(std::uint8_t byte) {
    // The first byte goes lowest; the tail holds at most 7 bytes here, so the shift stays within
    // 56.
    tail_ |= static_cast<std::uint64_t>(byte) << (8 * tail_len_);
    ++tail_len_;
    ++length_;
    if (tail_len_ == 8) {
        compress(tail_);
        tail_ = 0;
        tail_len_ = 0;
    }
}

void SipHasher::write(std::string_view bytes) {
    for (char c : bytes) {
        write_u8(static_cast<std::uint8_t>(c));
    }
}

void SipHasher::write_u64_le(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        write_u8(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Works on copies of the state, so more can be written afterwards.
std::uint64_t SipHasher::finish() const {
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    // The length's low byte sits above the at most 7 tail bytes: after 10 bytes, 10 on top and two
    // bytes below.
    std::uint64_t b = (length_ & 0xff) << 56 | tail_;
    v3 ^= b;
    for (int i = 0; i < c_rounds_; ++i) {
        sip_round(v0, v1, v2, v3);
    }
    v0 ^= b;
    v2 ^= 0xff;
    for (int i = 0; i < d_rounds_; ++i) {
        sip_round(v0, v1, v2, v3);
    }
    return v0 ^ v1 ^ v2 ^ v3;
}

} // namespace zelk::detail
