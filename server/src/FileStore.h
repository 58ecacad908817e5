#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace server {

// The server's own files: attachments, print templates and backups, each in
// its folder below the data folder. A name a request gives resolves only to a
// plain file directly inside that folder: no path, no parent part, no hidden name.
class FileStore
{
public:
    static bool isPlainName(const std::string &name);
    // An attachment's name as the store makes them: letters, digits, "-", "_"
    // and the braces of a GUID, with one extension ("{6F9619FF-...}.jpg",
    // "goods-1-demo.png"), optionally behind the prefix of its small ("s_")
    // or large ("l_") picture.
    static bool isAttachmentName(const std::string &name);
    // The file of a plain name inside folder, or nothing.
    static std::optional<std::filesystem::path> resolve(const std::filesystem::path &folder, const std::string &name);
    static std::optional<std::string> read(const std::filesystem::path &file);
    static bool write(const std::filesystem::path &file, const std::string &bytes);
    static std::string toBase64(const std::string &bytes);
};

} // namespace server
