#pragma once

#include <atomic>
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
//
// A text told to spool (spoolAbove()) keeps to a bounded memory whatever its
// length: once it passes its threshold, or the spooling texts of the process
// together hold more than kHeldLimit, what it holds goes to a private file
// without a name (mode 0600, in the given folder) and from then on it keeps
// one block in memory, written out each time it fills. The file goes with the
// text (its descriptor is the only reference), also when the process dies.
class BlockText
{
public:
    static constexpr size_t kFirstBlock = 64 * 1024;
    static constexpr size_t kBlock = 2 * 1024 * 1024;
    // Freed full-size blocks are kept for the next text, up to this many
    // (64 MB, enough for a full read of a large table).
    static constexpr size_t kKeptBlocks = 32;
    // What the spooling texts of the process may hold in memory together
    // before the one that grows next goes to its file.
    static constexpr size_t kHeldLimit = size_t(64) << 20;
    // The refusal of a text whose file cannot be written (a full disk).
    static const char *const kSpoolFailure;

    // Blocks come from the C heap (aligned or not) and go back to it.
    struct FreeBlock
    {
        void operator()(char *p) const;
    };
    using BlockData = std::unique_ptr<char[], FreeBlock>;

    BlockText() = default;
    ~BlockText();
    BlockText(BlockText &&other) noexcept;
    BlockText &operator=(BlockText &&other) noexcept;

    // How many freed blocks wait for reuse.
    static size_t keptBlocks();
    // The bytes the spooling texts of the process hold in memory now.
    static size_t heldInMemory();

    // From now on the text goes to a file in `folder` once it holds more than
    // `threshold` bytes (see the class comment).
    void spoolAbove(size_t threshold, std::string folder);
    bool spooled() const { return m_spool >= 0; }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // Room to write at the end, at least `least` bytes (least <= kFirstBlock);
    // `available` is how much. Written bytes count once commit() is told.
    // Throws MethodError when a spooling text cannot write its file.
    char *room(size_t least, size_t &available);
    void commit(size_t written);
    void append(std::string_view text);

    // Copies up to `max` bytes from `offset` into `out` (from the file or the
    // block that holds it only); how many, 0 past the end or when the file
    // cannot be read.
    size_t read(size_t offset, char *out, size_t max) const;
    // Of the part in memory: from `offset` to the end of the block that holds
    // it; empty past the end and for the part in the file.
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
    void spill();
    void writeOut(const char *data, size_t size);
    void releaseBlocks();
    void hold(long long bytes);

    std::vector<Block> m_blocks;
    size_t m_size = 0;
    // Spooling: the policy, the file and how much of the text is in it.
    size_t m_threshold = 0;
    std::string m_folder;
    int m_spool = -1;
    size_t m_inFile = 0;
    size_t m_held = 0; // bytes counted in heldInMemory()
};

} // namespace server
