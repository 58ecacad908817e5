#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace server {

// The body of a file upload as it arrives: the Base64 text of its top-level
// "filedata" key is decoded straight into a file of its own, and the rest of
// the body (its other keys, "filedata" left as an empty text) is kept for the
// request's parse. Whatever the file's size, an upload holds the rest (at most
// restLimit) and one write buffer in memory.
class UploadSpool
{
public:
    // The decoded file is made in `folder` as "upload-<random>.part" (a name
    // the start-up's clean-up removes) once the body names a file.
    UploadSpool(std::filesystem::path folder, size_t restLimit);
    ~UploadSpool();
    UploadSpool(const UploadSpool &) = delete;
    UploadSpool &operator=(const UploadSpool &) = delete;

    static constexpr size_t kWriteBuffer = 64 * 1024;

    // Takes the next bytes of the body; false when the rest grows beyond its
    // limit (nothing more is taken then).
    bool append(const char *data, size_t size);
    // The body is whole: the file is written out. False when the body's file
    // text was malformed (a second "filedata", a text left open) or could not
    // be written; failedToWrite() tells which.
    bool finish();
    bool failedToWrite() const { return m_writeFailed; }

    // The body without the file's text.
    const std::string &rest() const { return m_rest; }
    // Whether the body carried a file text, and the file decoded from it.
    bool hasFile() const { return m_seenFile; }
    const std::filesystem::path &file() const { return m_path; }
    unsigned long long fileSize() const { return m_fileSize; }
    // Takes a file text the parse found where the stream did not see it (a
    // key written with escapes); false when one was spooled already.
    bool takeText(const std::string &base64);
    // Moves the decoded file to `target` (in the same file system); the
    // spool no longer owns it then.
    bool moveTo(const std::filesystem::path &target);

private:
    void scan(char c);
    void decode(char c);
    bool open();
    void flush();

    std::filesystem::path m_folder;
    size_t m_restLimit;
    std::string m_rest;
    bool m_tooLarge = false;
    bool m_malformed = false;
    bool m_writeFailed = false;

    // Where the scan is: depth of objects and arrays, inside a text and its
    // escapes, and whether a text at depth 1 is a key or a value.
    int m_depth = 0;
    bool m_inText = false;
    bool m_escape = false;
    bool m_expectKey = false;
    bool m_textIsKey = false;
    std::string m_key;     // the last key at depth 1 (as written, up to 16 characters)
    std::string m_keyText; // the key being read
    // Inside the file's text: its escapes decoded before the Base64 is.
    bool m_inFile = false;
    bool m_fileEscape = false;
    int m_unicodeDigits = -1; // hex digits of a \u escape still to come
    unsigned m_unicode = 0;

    bool m_seenFile = false;
    std::FILE *m_out = nullptr;
    std::filesystem::path m_path;
    std::string m_buffer;
    unsigned m_bits = 0;
    int m_bitCount = 0;
    unsigned long long m_fileSize = 0;
};

} // namespace server
