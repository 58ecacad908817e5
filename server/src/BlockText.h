#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// A long text written once into blocks of fixed size: it grows without moving
// what is already written or clearing memory before it is written, and goes
// out block by block. The first block is small, so that a short text (a page
// of rows) takes little memory; the others hold two megabytes each, each on a
// boundary of its size so that the system can back it with one huge page.
class BlockText
{
public:
    static constexpr size_t kFirstBlock = 64 * 1024;
    static constexpr size_t kBlock = 2 * 1024 * 1024;
    // Freed full-size blocks are kept for the next text, up to this many
    // (64 MB, enough for a full read of a large table).
    static constexpr size_t kKeptBlocks = 32;

    // Blocks come from the C heap (aligned or not) and go back to it.
    struct FreeBlock
    {
        void operator()(char *p) const;
    };
    using BlockData = std::unique_ptr<char[], FreeBlock>;

    BlockText() = default;
    ~BlockText();
    BlockText(BlockText &&) noexcept = default;
    BlockText &operator=(BlockText &&) noexcept = default;

    // How many freed blocks wait for reuse.
    static size_t keptBlocks();

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // Room to write at the end, at least `least` bytes (least <= kFirstBlock);
    // `available` is how much. Written bytes count once commit() is told.
    char *room(size_t least, size_t &available);
    void commit(size_t written);
    void append(std::string_view text);

    // From `offset` to the end of the block that holds it; empty past the end.
    std::string_view from(size_t offset) const;
    std::string joined() const;
    void appendTo(std::string &out) const;

private:
    struct Block
    {
        BlockData data;
        size_t capacity = 0;
        size_t used = 0;
    };
    std::vector<Block> m_blocks;
    size_t m_size = 0;
};

} // namespace server
