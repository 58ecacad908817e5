/*
 * Checks file names and reads, writes and encodes whole files. read and write use the path they
 * are given as it is, so a name that comes from a request has to pass through resolve first, which
 * applies isPlainName and then compares real paths.
 */
#include "FileStore.h"

#include <QByteArray>

#include <fstream>
#include <sstream>

namespace server {

bool FileStore::isPlainName(const std::string &name)
{
    if (name.empty() || name.size() > 255 || name[0] == '.')
        return false;
    // Unsigned, so that the bytes of UTF-8 names, 128 and above, are not taken for control
    // characters.
    for (unsigned char c : name)
        if (c < 32 || c == '/' || c == '\\' || c == ':' || c == 127)
            return false;
    return name.find("..") == std::string::npos;
}

bool FileStore::isAttachmentName(const std::string &name)
{
    if (!isPlainName(name) || name.size() > 100)
        return false;
    std::string rest = name;
    if (rest.rfind("s_", 0) == 0 || rest.rfind("l_", 0) == 0)
        rest.erase(0, 2);
    // Exactly one point, with something on both sides: "a.png" passes, while "a.b.png", "a." and
    // "s_.png" do not.
    const auto dot = rest.find('.');
    if (dot == 0 || dot == std::string::npos || dot + 1 == rest.size() || rest.find('.', dot + 1) != std::string::npos)
        return false;
    auto wordChar = [](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' ||
               c == '{' || c == '}';
    };
    for (size_t i = 0; i < rest.size(); ++i)
        if (i != dot && !wordChar(static_cast<unsigned char>(rest[i])))
            return false;
    return true;
}

std::optional<std::filesystem::path> FileStore::resolve(const std::filesystem::path &folder, const std::string &name)
{
    if (!isPlainName(name))
        return std::nullopt;
    std::error_code ec;
    // Both paths are made canonical, or a link in the folder's own path would make the parents
    // differ for a good name.
    const auto base = std::filesystem::weakly_canonical(folder, ec);
    if (ec)
        return std::nullopt;
    const auto file = std::filesystem::weakly_canonical(base / name, ec);
    if (ec || file.parent_path() != base)
        return std::nullopt;
    // A link inside the store could point anywhere: only regular files count.
    if (std::filesystem::is_symlink(base / name, ec))
        return std::nullopt;
    return file;
}

std::optional<std::string> FileStore::read(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool FileStore::write(const std::filesystem::path &file, const std::string &bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // The bytes go to a side file first and the rename puts it in place, so a failed write leaves
    // an existing file untouched. The inner block closes the stream before the rename.
    const auto tmp = file.string() + ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return false;
    }
    std::filesystem::rename(tmp, file, ec);
    return !ec;
}

std::string FileStore::toBase64(const std::string &bytes)
{
    // fromRawData does not copy; bytes need only outlive this expression, as toBase64 returns its
    // own data.
    const QByteArray b64 = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64();
    return std::string(b64.constData(), static_cast<size_t>(b64.size()));
}

} // namespace server
