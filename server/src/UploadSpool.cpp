/*
 * Splits a JSON body, character by character, into a small text kept in memory and a decoded file
 * on disk. append() feeds scan(), which copies characters to m_rest until it meets the top-level
 * file text; from there decode() turns them into bytes in m_buffer, and flush() writes these to a
 * file that open() makes on first need. finish() must follow the last append(), and then moveTo()
 * may hand the file over. A file not moved is deleted with the spool.
 */
#include "UploadSpool.h"

#include "core/TextHelpers.h"

#include <array>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace server {

namespace {

// The value of a Base64 character, or -1 for any other (skipped, as the
// lenient decoding of the whole text skips it).
int base64Value(unsigned char c)
{
    // Built once, on the first call. The padding sign '=' has no entry, so it is skipped like a
    // line break.
    static const auto kValues = [] {
        std::array<signed char, 256> t{};
        t.fill(-1);
        const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
        return t;
    }();
    return kValues[c];
}

} // namespace

UploadSpool::UploadSpool(std::filesystem::path folder, size_t restLimit)
    : m_folder(std::move(folder)), m_restLimit(restLimit)
{
}

UploadSpool::~UploadSpool()
{
    if (m_out)
        std::fclose(m_out);
    if (!m_path.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
}

bool UploadSpool::append(const char *data, size_t size)
{
    for (size_t i = 0; i < size && !m_tooLarge; ++i)
        scan(data[i]);
    return !m_tooLarge;
}

void UploadSpool::scan(char c)
{
    if (m_inFile) {
        if (m_unicodeDigits > 0) {
            const int v = core::HexDigitValue(c);
            if (v < 0) {
                m_malformed = true;
                m_unicodeDigits = -1;
                return;
            }
            m_unicode = m_unicode * 16 + static_cast<unsigned>(v);
            if (--m_unicodeDigits == 0) {
                m_unicodeDigits = -1;
                if (m_unicode < 128)
                    decode(static_cast<char>(m_unicode));
            }
        } else if (m_fileEscape) {
            m_fileEscape = false;
            if (c == 'u') {
                m_unicodeDigits = 4;
                m_unicode = 0;
            } else if (c == '"' || c == '\\' || c == '/') {
                decode(c);
            } else if (c != 'b' && c != 'f' && c != 'n' && c != 'r' && c != 't') {
                m_malformed = true;
            }
        } else if (c == '\\') {
            m_fileEscape = true;
        } else if (c == '"') {
            m_inFile = false;
            // The opening quote went into m_rest before the switch below, so {"filedata":"TWFu"}
            // leaves {"filedata":""}, which still parses.
            m_rest += '"';
        } else if (static_cast<unsigned char>(c) < 0x20) {
            m_malformed = true;
        } else {
            decode(c);
        }
        return;
    }
    // Characters of the file text returned above, so they never count towards this limit.
    if (m_rest.size() >= m_restLimit) {
        m_tooLarge = true;
        return;
    }
    m_rest += c;
    if (m_inText) {
        if (m_escape)
            m_escape = false;
        else if (c == '\\')
            m_escape = true;
        else if (c == '"') {
            m_inText = false;
            if (m_textIsKey)
                m_key = m_keyText;
            return;
        }
        // Sixteen characters are enough to tell "filedata" from any longer key, and they keep a
        // huge key from being held twice.
        if (m_textIsKey && m_keyText.size() < 16)
            m_keyText += c;
        return;
    }
    switch (c) {
    case '"':
        if (m_depth == 1 && m_expectKey) {
            m_expectKey = false;
            m_textIsKey = true;
            m_keyText.clear();
            m_inText = true;
        } else if (m_depth == 1 && m_key == "filedata") {
            // The file's text: decoded into the file, left empty in the rest.
            m_key.clear();
            // The second text is still scanned to its closing quote, but decode() ignores it once
            // m_malformed is set.
            if (m_seenFile)
                m_malformed = true; // a second file text
            m_seenFile = true;
            m_inFile = true;
        } else {
            m_textIsKey = false;
            m_inText = true;
        }
        break;
    case '{':
    case '[':
        ++m_depth;
        // Only the outermost object's keys matter: inside a nested object every text passes as a
        // value, until a comma back at depth 1 expects a key again.
        m_expectKey = c == '{' && m_depth == 1;
        break;
    case '}':
    case ']':
        --m_depth;
        break;
    case ',':
        if (m_depth == 1) {
            m_expectKey = true;
            m_key.clear();
        }
        break;
    default:
        break;
    }
}

void UploadSpool::decode(char c)
{
    if (m_malformed)
        return;
    const int v = base64Value(static_cast<unsigned char>(c));
    if (v < 0)
        return;
    // Each character adds 6 bits, and a byte leaves once 8 are there. For "TW" (19, 22) the bits
    // are 19 * 64 + 22 = 1238; 1238 >> 4 gives 77, 'M', and the low 4 bits wait for the next
    // character.
    m_bits = (m_bits << 6) | static_cast<unsigned>(v);
    m_bitCount += 6;
    if (m_bitCount >= 8) {
        m_bitCount -= 8;
        m_buffer += static_cast<char>((m_bits >> m_bitCount) & 0xFF);
        m_bits &= (1u << m_bitCount) - 1;
        if (m_buffer.size() >= kWriteBuffer)
            flush();
    }
}

bool UploadSpool::open()
{
    if (m_out)
        return true;
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    std::random_device random;
    for (int attempt = 0; attempt < 8 && !m_out; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "upload-%08x%08x.part", random(), random());
        const std::filesystem::path path = m_folder / name;
        // O_EXCL makes a name that is already taken fail instead of opening another upload's file;
        // the loop then tries a new name.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            continue;
        m_out = ::fdopen(fd, "wb");
        if (!m_out) {
            ::close(fd);
            std::filesystem::remove(path, ec);
            break;
        }
        // Set only once the file is ours, because the destructor removes whatever m_path names.
        m_path = path;
    }
    if (!m_out)
        m_writeFailed = true;
    return m_out != nullptr;
}

void UploadSpool::flush()
{
    // After a failure the bytes are dropped, so the buffer stays bounded while the rest of the
    // body arrives; finish() reports the failure.
    if (m_writeFailed || !open()) {
        m_buffer.clear();
        return;
    }
    if (!m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_out) != m_buffer.size())
        m_writeFailed = true;
    m_fileSize += m_buffer.size();
    m_buffer.clear();
}

bool UploadSpool::finish()
{
    if (m_inFile)
        m_malformed = true;
    if (m_seenFile && !m_malformed) {
        // Runs even with an empty buffer, so that an empty file text still gets its file.
        flush();
        if (m_out && std::fflush(m_out) != 0)
            m_writeFailed = true;
    }
    if (m_out) {
        // Closing can be the first to report a failed write, so its result counts too.
        if (std::fclose(m_out) != 0)
            m_writeFailed = true;
        m_out = nullptr;
    }
    // Swapping gives the buffer's memory back, which clear() need not do.
    std::string().swap(m_buffer);
    return !m_malformed && !m_writeFailed;
}

bool UploadSpool::takeText(const std::string &base64)
{
    if (m_seenFile)
        return false;
    m_seenFile = true;
    for (const char c : base64)
        decode(c);
    return finish();
}

bool UploadSpool::moveTo(const std::filesystem::path &target)
{
    // A body without a file text stores an empty file.
    if (m_path.empty() && !open())
        return false;
    if (m_out) {
        const bool closed = std::fclose(m_out) == 0;
        m_out = nullptr;
        if (!closed)
            return false;
    }
    std::error_code ec;
    std::filesystem::rename(m_path, target, ec);
    if (ec)
        return false;
    // Without this the destructor would look for the old name; after a failed rename the path
    // stays, and the file is removed with the spool.
    m_path.clear();
    return true;
}

} // namespace server
