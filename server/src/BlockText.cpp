#include "BlockText.h"

#include <algorithm>
#include <cstring>

namespace server {

char *BlockText::room(size_t least, size_t &available)
{
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < least) {
        Block b;
        b.capacity = m_blocks.empty() ? kFirstBlock : kBlock;
        // Not value-initialised: every byte is written before it is read.
        b.data.reset(new char[b.capacity]);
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
