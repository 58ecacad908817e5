#include "BlockText.h"

#include "MethodError.h"
#include "ServerLog.h"

#include "core/LargeMemory.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::atomic<size_t> g_heldBySpoolingTexts{0};

// A file for a text that leaves memory: without a name where the file system
// allows it, else named and removed at once, so that nothing but the
// descriptor reaches it and it goes when that is closed, however the process
// ends. Readable by the server's user only.
int OpenSpoolFile(const std::string &folder)
{
    ::mkdir(folder.c_str(), 0700);
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string path = folder + "/reply-XXXXXX";
    fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(path.c_str());
    return fd;
}

} // namespace

const char *const BlockText::kSpoolFailure = "服务器的临时文件无法写入（磁盘可能已满），查询已被中止！请缩小查询范围或稍后再试。";

void BlockText::FreeBlock::operator()(char *p) const
{
    std::free(p);
}

BlockText::~BlockText()
{
    if (m_spool >= 0)
        ::close(m_spool);
    hold(-static_cast<long long>(m_held));
    releaseBlocks();
}

BlockText::BlockText(BlockText &&other) noexcept
    : m_blocks(std::move(other.m_blocks)), m_size(std::exchange(other.m_size, 0)),
      m_threshold(other.m_threshold), m_folder(std::move(other.m_folder)), m_spool(std::exchange(other.m_spool, -1)),
      m_inFile(std::exchange(other.m_inFile, 0)), m_held(std::exchange(other.m_held, 0))
{
    other.m_blocks.clear();
}

BlockText &BlockText::operator=(BlockText &&other) noexcept
{
    if (this != &other) {
        BlockText gone(std::move(*this));
        m_blocks = std::move(other.m_blocks);
        other.m_blocks.clear();
        m_size = std::exchange(other.m_size, 0);
        m_threshold = other.m_threshold;
        m_folder = std::move(other.m_folder);
        m_spool = std::exchange(other.m_spool, -1);
        m_inFile = std::exchange(other.m_inFile, 0);
        m_held = std::exchange(other.m_held, 0);
    }
    return *this;
}

void BlockText::releaseBlocks()
{
    // Only full-size blocks are kept: a small reply's text goes without
    // taking the pool's lock.
    if (std::none_of(m_blocks.begin(), m_blocks.end(), [](const Block &b) { return b.capacity == kBlock; })) {
        m_blocks.clear();
        return;
    }
    BlockPool &pool = Pool();
    std::lock_guard lock(pool.mutex);
    for (Block &b : m_blocks)
        if (b.capacity == kBlock && b.data && pool.free.size() < kKeptBlocks)
            pool.free.push_back(std::move(b.data));
    m_blocks.clear();
}

size_t BlockText::heldInMemory()
{
    return g_heldBySpoolingTexts.load();
}

void BlockText::hold(long long bytes)
{
    if (bytes == 0)
        return;
    m_held = static_cast<size_t>(static_cast<long long>(m_held) + bytes);
    if (bytes > 0)
        g_heldBySpoolingTexts += static_cast<size_t>(bytes);
    else
        g_heldBySpoolingTexts -= static_cast<size_t>(-bytes);
}

void BlockText::spoolAbove(size_t threshold, std::string folder)
{
    m_threshold = threshold;
    m_folder = std::move(folder);
    hold(static_cast<long long>(m_size - m_inFile) - static_cast<long long>(m_held));
}

void BlockText::writeOut(const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(m_spool, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ServerLog::write(std::string("回复临时文件写入失败：") + std::strerror(n < 0 ? errno : ENOSPC));
            throw MethodError(kSpoolFailure);
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void BlockText::spill()
{
    m_spool = OpenSpoolFile(m_folder);
    if (m_spool < 0) {
        ServerLog::write("回复临时文件无法建立：" + m_folder + "：" + std::strerror(errno));
        throw MethodError(kSpoolFailure);
    }
    for (const Block &b : m_blocks)
        writeOut(b.data.get(), b.used);
    m_inFile = m_size;
    hold(-static_cast<long long>(m_held));
    // One full-size block stays for what comes next; the rest go back.
    Block keep;
    for (Block &b : m_blocks)
        if (b.capacity == kBlock && !keep.data)
            keep = std::move(b);
    releaseBlocks();
    if (!keep.data) {
        keep.capacity = kBlock;
        keep.data = TakeBlock(kBlock);
    }
    keep.used = 0;
    m_blocks.push_back(std::move(keep));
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
        if (m_spool < 0 && !m_folder.empty() && !m_blocks.empty() &&
            (m_size > m_threshold || g_heldBySpoolingTexts.load() > kHeldLimit))
            spill();
        if (m_spool >= 0) {
            // The full block goes to the file and is written again.
            Block &b = m_blocks.back();
            if (b.capacity - b.used < least) {
                writeOut(b.data.get(), b.used);
                m_inFile += b.used;
                hold(-static_cast<long long>(b.used));
                b.used = 0;
            }
            available = b.capacity - b.used;
            return b.data.get() + b.used;
        }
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
    if (!m_folder.empty())
        hold(static_cast<long long>(written));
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

size_t BlockText::read(size_t offset, char *out, size_t max) const
{
    if (offset < m_inFile) {
        const size_t want = std::min(max, m_inFile - offset);
        for (;;) {
            const ssize_t n = ::pread(m_spool, out, want, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR)
                continue;
            return n > 0 ? static_cast<size_t>(n) : 0;
        }
    }
    const std::string_view rest = from(offset);
    const size_t n = std::min(max, rest.size());
    std::memcpy(out, rest.data(), n);
    return n;
}

std::string_view BlockText::from(size_t offset) const
{
    if (offset < m_inFile)
        return {};
    offset -= m_inFile;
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
    for (size_t at = 0; at < m_inFile;) {
        char piece[64 * 1024];
        const size_t n = read(at, piece, sizeof piece);
        if (n == 0)
            break;
        out.append(piece, n);
        at += n;
    }
    for (const Block &b : m_blocks)
        out.append(b.data.get(), b.used);
}

} // namespace server
