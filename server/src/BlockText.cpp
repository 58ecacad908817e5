#include "BlockText.h"

#include "core/LargeMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace server {

namespace {

// Freed megabyte blocks kept for the next large reply, whichever thread
// writes it: memory that was touched once is not faulted in again. A full
// read of a large table otherwise spends most of its time faulting in fresh
// pages of the answering worker's heap.
struct BlockPool
{
    std::mutex mutex;
    std::vector<BlockText::BlockData> free;
};

BlockPool &Pool()
{
    // Never destroyed: a text that lives in static storage may give its
    // blocks back after the other statics have gone.
    static BlockPool *pool = new BlockPool;
    return *pool;
}

BlockText::BlockData TakeBlock(size_t capacity)
{
    if (capacity == BlockText::kBlock) {
        {
            BlockPool &pool = Pool();
            std::lock_guard lock(pool.mutex);
            if (!pool.free.empty()) {
                BlockText::BlockData b = std::move(pool.free.back());
                pool.free.pop_back();
                return b;
            }
        }
        // A fresh full-size block on a boundary of its size, backed by one
        // huge page where the system offers them: a full read of a large
        // table otherwise faults in its reply four kilobytes at a time.
        auto *p = static_cast<char *>(std::aligned_alloc(BlockText::kBlock, BlockText::kBlock));
        if (!p)
            throw std::bad_alloc();
        core::AdviseLargeBlock(p, BlockText::kBlock);
        return BlockText::BlockData(p);
    }
    auto *p = static_cast<char *>(std::malloc(capacity));
    if (!p)
        throw std::bad_alloc();
    return BlockText::BlockData(p);
}

} // namespace

void BlockText::FreeBlock::operator()(char *p) const
{
    std::free(p);
}

BlockText::~BlockText()
{
    // Only full-size blocks are kept, and a text has one only after its first
    // block: a small reply's text goes without taking the pool's lock.
    if (m_blocks.size() < 2)
        return;
    BlockPool &pool = Pool();
    std::lock_guard lock(pool.mutex);
    for (Block &b : m_blocks)
        if (b.capacity == kBlock && pool.free.size() < kKeptBlocks)
            pool.free.push_back(std::move(b.data));
}

size_t BlockText::keptBlocks()
{
    BlockPool &pool = Pool();
    std::lock_guard lock(pool.mutex);
    return pool.free.size();
}

char *BlockText::room(size_t least, size_t &available)
{
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < least) {
        Block b;
        b.capacity = m_blocks.empty() ? kFirstBlock : kBlock;
        // Not value-initialised: every byte is written before it is read.
        b.data = TakeBlock(b.capacity);
        m_blocks.push_back(std::move(b));
    }
    Block &b = m_blocks.back();
    available = b.capacity - b.used;
    return b.data.get() + b.used;
}

void BlockText::commit(size_t written)
{
    m_blocks.back().used += written;
    m_size += written;
}

void BlockText::append(std::string_view text)
{
    while (!text.empty()) {
        size_t available = 0;
        char *to = room(1, available);
        const size_t n = std::min(available, text.size());
        std::memcpy(to, text.data(), n);
        commit(n);
        text.remove_prefix(n);
    }
}

std::string_view BlockText::from(size_t offset) const
{
    for (const Block &b : m_blocks) {
        if (offset < b.used)
            return {b.data.get() + offset, b.used - offset};
        offset -= b.used;
    }
    return {};
}

std::string BlockText::joined() const
{
    std::string out;
    appendTo(out);
    return out;
}

void BlockText::appendTo(std::string &out) const
{
    out.reserve(out.size() + m_size);
    for (const Block &b : m_blocks)
        out.append(b.data.get(), b.used);
}

} // namespace server
