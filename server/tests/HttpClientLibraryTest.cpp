// The tests' HTTP client comes from a compiled library: its objects must have
// the size here that the library gave them, or its constructors write over
// whatever lies next to them (a port, a string's pointer) on the test's stack.

#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <new>

namespace servertest {
namespace {

TEST(HttpClientLibrary, AClientIsBuiltWithinItsOwnBytes)
{
    constexpr unsigned char kUntouched = 0xA5;
    alignas(httplib::Client) std::array<unsigned char, sizeof(httplib::Client) + 64> storage;
    storage.fill(kUntouched);
    auto *client = new (storage.data()) httplib::Client("127.0.0.1", 1);
    const bool beyondUntouched = std::all_of(storage.begin() + sizeof(httplib::Client), storage.end(),
                                             [](unsigned char b) { return b == kUntouched; });
    client->~Client();
    EXPECT_TRUE(beyondUntouched);
}

} // namespace
} // namespace servertest
