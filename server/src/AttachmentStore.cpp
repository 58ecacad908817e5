#include "AttachmentStore.h"

#include "Access.h"
#include "AsciiText.h"
#include "FileStore.h"
#include "MethodError.h"
#include "Statement.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <set>

namespace server {

namespace {
// Sizes of the small pictures: the list's thumbnails and the directory's.
constexpr int kListThumbnail = 256;
constexpr int kDirectoryThumbnail = 128;

// The picture read for its small copies, at most `edge` pixels a side. A
// reader that can scale while it decodes (JPEG) never holds the full picture;
// the others decode it whole, so the allocation limit admits photographs of
// up to 512 MB decoded (an 8000 x 8000 picture takes 256 MB), while a file
// that claims more gets no small pictures.
QImage readForSmallPictures(const std::filesystem::path &file, int edge)
{
    static const bool limitRaised = [] {
        if (QImageReader::allocationLimit() > 0 && QImageReader::allocationLimit() < 512)
            QImageReader::setAllocationLimit(512);
        return true;
    }();
    (void)limitRaised;
    QImageReader reader(QString::fromStdString(file.string()));
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > edge || size.height() > edge) &&
        reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(size.scaled(edge, edge, Qt::KeepAspectRatio));
    return reader.read();
}

void writeSmall(const std::filesystem::path &folder, const std::string &name, const QImage &image, int edge)
{
    const QImage small = image.width() > edge || image.height() > edge
                             ? image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : image;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The small picture keeps the stored name's extension; its content is a
    // PNG, which every reader recognises by its content.
    if (small.save(&buffer, "PNG"))
        FileStore::write(folder / name, bytes.toStdString());
}
} // namespace

std::filesystem::path AttachmentStore::folder(Database &db)
{
    return db.fileStore() / "attach";
}

bool AttachmentStore::isStoredName(const std::string &name, bool allowSmall)
{
    static const std::regex plain(R"(^\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}\.[A-Za-z0-9_]{1,10}$)");
    static const std::regex small(R"(^(l_|s_)?\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}\.[A-Za-z0-9_]{1,10}$)");
    return std::regex_match(name, allowSmall ? small : plain);
}

std::string AttachmentStore::baseName(const std::string &name)
{
    return name.rfind("l_", 0) == 0 || name.rfind("s_", 0) == 0 ? name.substr(2) : name;
}

std::filesystem::path AttachmentStore::requireReadable(MethodContext &ctx, Connection &c, const Operator &op,
                                                       const std::string &name)
{
    if (!isStoredName(name, true))
        throw MethodError("不允许的文件名：" + name);
    const std::string right = Access::code(Access::ConfidentialAttachments, RightAction::Browse);
    if (!Access::hasRight(c, op, right)) {
        Statement s = c.prepare("SELECT 1 FROM aa_picfile WHERE ifnull(bm,0) <> 0 AND filename = ? LIMIT 1");
        s.bind(1, baseName(name));
        if (s.step())
            throw MethodError(Access::refusal(right));
    }
    const auto file = FileStore::resolve(folder(ctx.db()), name);
    if (!file)
        throw MethodError("不允许的文件名：" + name);
    return *file;
}

void AttachmentStore::store(Database &db, const std::string &name, UploadSpool &upload, bool picture)
{
    const auto dir = folder(db);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!upload.moveTo(dir / name))
        throw MethodError("文件保存失败！");
    if (!picture)
        return;
    const QImage image = readForSmallPictures(dir / name, kListThumbnail);
    if (image.isNull())
        return;
    writeSmall(dir, "l_" + name, image, kListThumbnail);
    writeSmall(dir, "s_" + name, image, kDirectoryThumbnail);
}

void AttachmentStore::remove(Database &db, const std::string &name)
{
    const auto dir = folder(db);
    std::error_code ec;
    for (const std::string &n : {name, "l_" + name, "s_" + name})
        if (const auto file = FileStore::resolve(dir, n))
            std::filesystem::remove(*file, ec);
}

int AttachmentStore::removeUnlisted(Database &db)
{
    // Names compare without regard to letter case, as the rows' names do.
    std::set<std::string> listed;
    try {
        for (const AccountSet &account : db.accountSets()) {
            // A missing database is not made here, and its rows are unknown.
            if (!std::filesystem::exists(db.pathOf(account.id)))
                return 0;
            Connection c = db.account(account.id);
            Statement s = c.prepare("SELECT filename FROM aa_picfile");
            while (s.step())
                listed.insert(lower(s.text(0)));
        }
    } catch (const MethodError &) {
        return 0;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> unlisted;
    for (auto it = fs::directory_iterator(folder(db), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (it->is_regular_file(typeError) && isStoredName(name, true) && !listed.count(lower(baseName(name))))
            unlisted.push_back(it->path());
    }
    int removed = 0;
    for (const fs::path &file : unlisted)
        removed += fs::remove(file, ec) ? 1 : 0;
    return removed;
}

long long AttachmentStore::base64Length(long long fileBytes)
{
    return (fileBytes + 2) / 3 * 4;
}

std::string AttachmentStore::base64Range(const std::filesystem::path &file, long long start, long long end)
{
    std::error_code ec;
    const long long size = static_cast<long long>(std::filesystem::file_size(file, ec));
    if (ec)
        return {};
    const long long length = base64Length(size);
    start = std::clamp(start, 0LL, length);
    end = std::clamp(end, start, length);
    if (start == end)
        return {};
    // Four characters stand for three bytes: read the groups the range touches.
    const long long firstGroup = start / 4, lastGroup = (end + 3) / 4;
    const long long from = firstGroup * 3, to = std::min(size, lastGroup * 3);
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    in.seekg(from);
    std::string bytes(static_cast<size_t>(to - from), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.gcount() != static_cast<std::streamsize>(bytes.size()))
        return {};
    const std::string text = FileStore::toBase64(bytes);
    return text.substr(static_cast<size_t>(start - firstGroup * 4), static_cast<size_t>(end - start));
}

} // namespace server
