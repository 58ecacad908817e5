#pragma once

// Tests on eight bytes at once, for the loops that walk long texts (replies,
// their payloads, the server's rows): a plain run is passed over a word at a
// time and only the bytes that need a look are taken one by one.

#include <cstdint>
#include <cstring>

namespace core::bytewords
{

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// The eight bytes at `p`, in memory order from the lowest byte up.
inline std::uint64_t Load(const void *p)
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Nonzero when a byte of `w` is zero.
constexpr std::uint64_t HasZero(std::uint64_t w)
{
    return (w - kOnes) & ~w & kHighBits;
}

// Nonzero when a byte of `w` equals `c`.
constexpr std::uint64_t HasByte(std::uint64_t w, unsigned char c)
{
    return HasZero(w ^ (kOnes * c));
}

// Nonzero when a byte of `w` is at or above 0x80 (not ASCII).
constexpr std::uint64_t HasHigh(std::uint64_t w)
{
    return w & kHighBits;
}

// Nonzero when a byte of `w` is below `n` (n <= 128).
constexpr std::uint64_t HasBelow(std::uint64_t w, unsigned char n)
{
    return (w - kOnes * n) & ~w & kHighBits;
}

// Nonzero when a byte of `w` is at or above 0xF0 (the lead of a four-byte
// UTF-8 sequence, or no UTF-8 at all).
constexpr std::uint64_t HasFourByteLead(std::uint64_t w)
{
    return HasZero((w & (kOnes * 0xF0)) ^ (kOnes * 0xF0));
}

// Nonzero when a byte of `w` is outside the printable ASCII range (below 0x20,
// DEL or not ASCII), a quote or a backslash: what a JSON string may hold as it
// stands without a closer look.
constexpr std::uint64_t HasJsonSpecial(std::uint64_t w)
{
    return HasHigh(w) | HasBelow(w, 0x20) | HasByte(w, 0x7F) | HasByte(w, '"') | HasByte(w, '\\');
}

} // namespace core::bytewords
