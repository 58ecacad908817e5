#include "core/ByteWords.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

// Each test on a word says exactly whether one of its bytes is of the kind:
// every byte value at every place, among neighbours of both halves of the
// byte range (a borrow or a carry between bytes must never decide).
TEST(ByteWords, EveryTestFindsEveryByteAtEveryPlace)
{
    namespace bw = core::bytewords;
    struct Test {
        const char *name;
        std::uint64_t (*onWord)(std::uint64_t);
        bool (*onByte)(unsigned char);
    };
    const Test tests[] = {
        {"zero", [](std::uint64_t w) { return bw::HasZero(w); }, [](unsigned char c) { return c == 0; }},
        {"quote", [](std::uint64_t w) { return bw::HasByte(w, '"'); },
         [](unsigned char c) { return c == '"'; }},
        {"backslash", [](std::uint64_t w) { return bw::HasByte(w, '\\'); },
         [](unsigned char c) { return c == '\\'; }},
        {"0xFF", [](std::uint64_t w) { return bw::HasByte(w, 0xFF); },
         [](unsigned char c) { return c == 0xFF; }},
        {"high", [](std::uint64_t w) { return bw::HasHigh(w); }, [](unsigned char c) { return c >= 0x80; }},
        {"below 0x20", [](std::uint64_t w) { return bw::HasBelow(w, 0x20); },
         [](unsigned char c) { return c < 0x20; }},
        {"below 0x80", [](std::uint64_t w) { return bw::HasBelow(w, 0x80); },
         [](unsigned char c) { return c < 0x80; }},
        {"four-byte lead", [](std::uint64_t w) { return bw::HasFourByteLead(w); },
         [](unsigned char c) { return c >= 0xF0; }},
        {"JSON special", [](std::uint64_t w) { return bw::HasJsonSpecial(w); },
         [](unsigned char c) { return c < 0x20 || c >= 0x7F || c == '"' || c == '\\'; }},
    };
    // Backgrounds of plain bytes for each test: printable ASCII and bytes of a
    // three-byte sequence, next to the edges the tests look for.
    const std::array<unsigned char, 6> backgrounds = {'A', ' ', '~', 0xE4, 0xBF, 0x81};
    for (const Test &t : tests) {
        for (unsigned char background : backgrounds) {
            if (t.onByte(background))
                continue;
            for (int place = 0; place < 8; ++place) {
                for (int value = 0; value < 256; ++value) {
                    unsigned char bytes[8];
                    for (unsigned char &b : bytes)
                        b = background;
                    bytes[place] = static_cast<unsigned char>(value);
                    EXPECT_EQ(t.onWord(bw::Load(bytes)) != 0, t.onByte(static_cast<unsigned char>(value)))
                        << t.name << ": byte " << value << " at " << place << " among " << int(background);
                }
            }
        }
    }
}
