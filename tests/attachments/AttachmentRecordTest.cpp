// The rules of the attachment record: stored names, extensions, sizes,
// picture types, MIME Base64, download ranges, speed and progress.

#include "attachments/AttachmentRecord.h"
#include "attachments/AttachmentRequests.h"
#include "attachments/RangeDecoder.h"
#include "attachments/UploadRowModel.h"

#include "support/TempDir.h"

#include <QRegularExpression>

#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace attachments {
namespace {

TEST(AttachmentRecord, ExtensionsAndPictureTypes)
{
    struct Case { const char *path; const char *extension; bool picture; };
    const Case cases[] = {
        {"Photo.JPG", ".JPG", true},     {"/a/b.c/notes", "", false},   {"C:\\x.y\\file", "", false},
        {"a.png_old", ".png_old", true}, {"a.png", ".png", true},       {"scan.jp", ".jp", true},
        {"trailing.", ".", true},        {"doc.pdf", ".pdf", false},    {"a.tar.gz", ".gz", false},
        {"pic.TIFF", ".TIFF", true},     {"noext", "", false},          {"x.psd", ".psd", false},
    };
    for (const Case &c : cases) {
        const QString ext = FileExtension(QString::fromUtf8(c.path));
        EXPECT_EQ(ext, QString::fromUtf8(c.extension)) << c.path;
        EXPECT_EQ(IsPictureExtension(ext), c.picture) << c.path;
    }
}

TEST(AttachmentRecord, StoredNamesAreBracedUpperCaseGuidsWithTheExtension)
{
    // Without the second argument the extension is put in lower case; with true, as for camera
    // pictures, it stays as given.
    const QString disk = NewStoredFileName(QStringLiteral(".JPG"));
    const QString camera = NewStoredFileName(QStringLiteral(".JPG"), true);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F-]{36}\\}\\.jpg$")).match(disk).hasMatch()) << disk.toStdString();
    EXPECT_TRUE(camera.endsWith(QStringLiteral(".JPG")));
    // 38 characters are the two braces and the 36 of the GUID. Whole names would differ anyway
    // through the case of their extensions, so only this part shows that each call makes a new
    // GUID.
    EXPECT_NE(disk.left(38), camera.left(38));
    EXPECT_TRUE(IsStoredFileName(disk));
    // A thumbnail name is the stored name behind "l_" or "s_". It is refused unless the second
    // argument admits these prefixes.
    EXPECT_FALSE(IsStoredFileName(ListThumbnailName(disk)));
    EXPECT_TRUE(IsStoredFileName(ListThumbnailName(disk), true));
    EXPECT_TRUE(IsStoredFileName(ProductThumbnailName(disk), true));
    EXPECT_EQ(ListThumbnailName(QStringLiteral("{A}.png")), QStringLiteral("l_{A}.png"));
    EXPECT_EQ(ProductThumbnailName(QStringLiteral("{A}.png")), QStringLiteral("s_{A}.png"));
    // These fail even with prefixes admitted: no GUID, an unknown prefix, lower-case hex digits,
    // no extension, a slash inside the extension, and a folder step in front.
    for (const char *bad : {"a.jpg", "x_{6F9619FF-8B86-D011-B42D-00C04FC964FF}.jpg",
                            "{6f9619ff-8b86-d011-b42d-00c04fc964ff}.jpg", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}",
                            "{6F9619FF-8B86-D011-B42D-00C04FC964FF}.j/g", "../{6F9619FF-8B86-D011-B42D-00C04FC964FF}.jpg"})
        EXPECT_FALSE(IsStoredFileName(QString::fromLatin1(bad), true)) << bad;
}

TEST(AttachmentRecord, SizeTextAndLimit)
{
    struct Case { qint64 bytes; const char *text; bool allowed; };
    // The size is cut to whole K, and the limit follows the cut value: 52429823 / 1024 gives 51200
    // and still passes, one byte more gives 51201 and is refused.
    const Case cases[] = {
        {0, "0K", true},           {1023, "0K", true},          {1024, "1K", true},
        {52428800, "51200K", true}, {52429823, "51200K", true}, {52429824, "51201K", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
        EXPECT_EQ(IsAttachmentSizeAllowed(c.bytes), c.allowed) << c.bytes;
    }
    EXPECT_EQ(FlagValue(true), QStringLiteral("-1"));
    EXPECT_EQ(FlagValue(false), QStringLiteral("0"));
}

TEST(AttachmentRecord, MimeBase64BreaksLinesAfter76Characters)
{
    EXPECT_EQ(MimeBase64(QByteArray()), QByteArray());
    // 57 bytes make 57 / 3 * 4 = 76 characters. A break belongs between lines, so a full last line
    // gets none.
    EXPECT_EQ(MimeBase64(QByteArray(57, 'a')), QByteArray(57, 'a').toBase64()); // exactly one full line
    QByteArray bytes;
    for (int i = 0; i < 1000; ++i)
        bytes.append(char(i));
    const QByteArray mime = MimeBase64(bytes);
    const QList<QByteArray> lines = mime.split('\n');
    // The division rounds up: 1000 bytes give 1336 characters, and (1336 + 75) / 76 is 18, which
    // is 17 full lines and a last one of 44.
    ASSERT_EQ(lines.size(), (bytes.toBase64().size() + 75) / 76);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines.at(i).size(), 77) << i; // 76 characters and the CR
    EXPECT_FALSE(mime.endsWith("\r\n"));
    // fromBase64 skips the line breaks by default, so the wrapped text decodes without being
    // joined first.
    EXPECT_EQ(QByteArray::fromBase64(mime), bytes);
}

TEST(AttachmentRecord, DownloadRanges)
{
    using R = TextRange;
    struct Case { qint64 size; std::array<TextRange, 4> ranges; };
    // Each of the first three ranges gets size / 4 rounded down and the last takes the rest: 10
    // gives 2, 2, 2 and 4. Below four letters everything falls to the last range, and a negative
    // size counts as empty. The largest case needs 64-bit positions. Borders ignore the Base64
    // groups of four, so a group can lie across two ranges.
    const Case cases[] = {
        {10, {R{0, 2}, R{2, 4}, R{4, 6}, R{6, 10}}},
        {3, {R{0, 0}, R{0, 0}, R{0, 0}, R{0, 3}}},
        {0, {R{0, 0}, R{0, 0}, R{0, 0}, R{0, 0}}},
        {16, {R{0, 4}, R{4, 8}, R{8, 12}, R{12, 16}}},
        {-5, {R{0, 0}, R{0, 0}, R{0, 0}, R{0, 0}}},
        {70000000003LL, {R{0, 17500000000LL}, R{17500000000LL, 35000000000LL}, R{35000000000LL, 52500000000LL},
                         R{52500000000LL, 70000000003LL}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitDownloadRanges(c.size), c.ranges) << c.size;
}

TEST(AttachmentRecord, SpeedNeverDividesByZeroAndProgressStaysInRange)
{
    // A time of 0 ms counts as 1 ms: 10 KB * 1000 / 1 is 10000.
    EXPECT_EQ(TransferSpeedKBs(10240, 0), 10000);
    EXPECT_EQ(TransferSpeedKBs(10240, 1), 10000);
    EXPECT_EQ(TransferSpeedKBs(10240, 1000), 10);
    // Bytes are cut to whole KB before the scaling, so 1023 bytes give 0; scaling first would give
    // 199.
    EXPECT_EQ(TransferSpeedKBs(1023, 5), 0);
    EXPECT_EQ(ClampedProgress(150, 100), 100);
    EXPECT_EQ(ClampedProgress(-1, 100), 0);
    EXPECT_EQ(ClampedProgress(50, 100), 50);
    // With a maximum of 0 the progress is 0, whatever the value.
    EXPECT_EQ(ClampedProgress(5, 0), 0);
    // 2^40 does not fit an int, so the maximum is capped instead of wrapping round.
    EXPECT_EQ(ProgressMaximum(qint64(1) << 40), std::numeric_limits<int>::max());
}

TEST(AttachmentRecord, RangeTextIsTakenOnlyFromAnEnvelope)
{
    const std::string big(10000, 'Q');
    EXPECT_EQ(TakeRangeText(QByteArray::fromStdString(R"({"result":[{"msg":"","filecontent":")" + big + R"("}]})")),
              QByteArray::fromStdString(big));
    // An empty text under the key is a valid answer and differs from nullopt, which means that no
    // range text was found.
    EXPECT_EQ(TakeRangeText(QByteArrayLiteral(R"({"result":[{"msg":"","filecontent":""}]})")), QByteArray());
    // Escaped text is read the ordinary way.
    EXPECT_EQ(TakeRangeText(QByteArrayLiteral(R"({"result":[{"filecontent":"ab\/c"}]})")), QByteArray("ab/c"));
    EXPECT_EQ(TakeRangeText(QByteArrayLiteral(R"({"result":[{"msg":""}]})")), std::nullopt);
    // The key alone is not enough: it must stand inside the result array, and the whole reply must
    // be one JSON document with nothing after it.
    EXPECT_EQ(TakeRangeText(QByteArrayLiteral(R"({"filecontent":"abc"})")), std::nullopt);
    EXPECT_EQ(TakeRangeText(QByteArrayLiteral(R"(<html>"filecontent":"abc"</html>)")), std::nullopt);
    EXPECT_EQ(TakeRangeText(QByteArrayLiteral(R"({"result":[{"filecontent":"abc"}]} trailing)")), std::nullopt);
}

// The range replies of a text, fed to an assembly in chunks of `chunk` bytes;
// the decoded file, or nothing. `reply` makes a range's reply from its text.
std::optional<QByteArray> Assemble(const QByteArray &text, qsizetype chunk,
                                   const std::function<QByteArray(const QByteArray &)> &reply)
{
    // The assembly is sized in Base64 letters, not in bytes of the decoded file, because the
    // ranges are cut from the text.
    RangeAssembly assembly(text.size());
    const auto ranges = SplitDownloadRanges(text.size());
    for (int i = 0; i < kDownloadRangeCount; ++i) {
        const TextRange &r = ranges[size_t(i)];
        // The end of a range is exclusive. The reply function is called once for each range, in
        // rising order, and the counter in the edited replies further down relies on that.
        const QByteArray bytes = reply(text.mid(r.start, r.end - r.start));
        for (qsizetype at = 0; at < bytes.size(); at += chunk)
            if (!assembly.reader(i).feed(bytes.constData() + at, std::min(chunk, bytes.size() - at)))
                return std::nullopt;
    }
    // Nothing comes back either when a reader refuses a chunk or when finish() yields no file; the
    // caller cannot tell which.
    return assembly.finish();
}

QByteArray PlainReply(const QByteArray &text)
{
    // The text goes in unescaped, which is valid JSON because Base64 letters contain neither
    // quotes nor backslashes.
    return R"({"result":[{"msg":"","filecontent":")" + text + R"("}]})";
}

// Every file size around the group and range boundaries, padded and unpadded,
// in chunks from one byte to whole replies, decodes to the file itself.
TEST(RangeAssembly, EachRangeDecodesIntoItsPlace)
{
    for (int size = 0; size < 70; ++size) {
        QByteArray file(size, Qt::Uninitialized);
        // 37 is odd, so all bytes of one of these files differ from each other, and a byte decoded
        // into the wrong place shows up.
        for (int i = 0; i < size; ++i)
            file[i] = static_cast<char>(i * 37 + size);
        // For sizes that are multiples of three both forms are equal. Otherwise the unpadded text
        // is shorter and its ranges move: one byte gives 4 letters, one per range, or 2 letters,
        // both in the last.
        for (const auto options : {QByteArray::Base64Encoding, QByteArray::OmitTrailingEquals}) {
            const QByteArray text = file.toBase64(options);
            for (const qsizetype chunk : {qsizetype(1), qsizetype(3), qsizetype(16), qsizetype(1) << 20}) {
                SCOPED_TRACE(testing::Message() << "size " << size << " chunk " << chunk << " text " << text.constData());
                const std::optional<QByteArray> decoded = Assemble(text, chunk, PlainReply);
                ASSERT_TRUE(decoded.has_value());
                EXPECT_EQ(*decoded, file);
            }
        }
    }
    // A large file, and text that is not a multiple of four letters long
    // decodes as the ordinary decoder does.
    QByteArray large(300001, Qt::Uninitialized);
    // 300001 bytes give 400004 letters, so each range has 100001. The inner borders fall one, two
    // and three letters into a group, covering each way of splitting it.
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 7919) >> 3);
    EXPECT_EQ(Assemble(large.toBase64(), 16384, PlainReply), large);
    // Even "Q" and "====", which decode to nothing, must give an empty file here and not nullopt.
    for (const char *odd : {"QUJDRA", "QUJDRAx", "QUJDR", "Q", "QQ=", "===="})
        EXPECT_EQ(Assemble(QByteArray(odd), 2, PlainReply), QByteArray::fromBase64(odd)) << odd;
}

// A reply this reader does not take leaves the assembly without a file (the
// download then reads the replies the ordinary way).
TEST(RangeAssembly, RepliesWrittenOtherwiseGiveNoFile)
{
    // 44 bytes give 60 letters ending in one "=", so each range holds 15 letters and only the last
    // contains padding.
    const QByteArray text = QByteArray("some file bytes, long enough for four ranges").toBase64();
    const auto edit = [&](int which, const std::function<QByteArray(const QByteArray &)> &other) {
        int n = 0;
        // The counter and the edit are copied into the returned function, since the locals of the
        // outer call are gone by the time it runs. The count is not reset, so each edited reply
        // serves a single Assemble run.
        return [=](const QByteArray &piece) mutable -> QByteArray { return n++ == which ? other(piece) : PlainReply(piece); };
    };
    struct Case
    {
        const char *what;
        std::function<QByteArray(const QByteArray &)> reply;
    };
    // Each case alters one of the four replies. Some keep the 15 letters and only misplace the
    // padding, so counting letters is not enough to catch them.
    const std::vector<Case> cases = {
        {"escaped slash", edit(1, [](const QByteArray &p) -> QByteArray { return PlainReply(p.left(2) + "\\/" + p.mid(3)); })},
        {"line break", edit(2, [](const QByteArray &p) -> QByteArray { return PlainReply(p.left(2) + "\\n" + p.mid(2)); })},
        {"blank before the colon", edit(0, [](const QByteArray &p) -> QByteArray {
             // This is still valid JSON; the streaming reader refuses it because it expects the
             // colon directly after the key.
             return QByteArray(R"({"result":[{"filecontent" :")") + p + R"("}]})";
         })},
        {"a letter short", edit(1, [](const QByteArray &p) -> QByteArray { return PlainReply(p.chopped(1)); })},
        {"a letter too many", edit(3, [](const QByteArray &p) -> QByteArray { return PlainReply(p + "A"); })},
        {"letters after the padding", edit(3, [](const QByteArray &p) -> QByteArray { return PlainReply(p.chopped(2) + "=A"); })},
        {"padding in an early range", edit(0, [](const QByteArray &p) -> QByteArray { return PlainReply(p.chopped(1) + "="); })},
        {"not an envelope", edit(2, [](const QByteArray &p) -> QByteArray { return PlainReply(p) + " trailing"; })},
        {"key outside the result", edit(1, [](const QByteArray &p) -> QByteArray {
             return QByteArray(R"({"filecontent":")") + p + R"("})";
         })},
        {"no closing quote", edit(3, [](const QByteArray &p) -> QByteArray {
             return QByteArray(R"({"result":[{"filecontent":")") + p;
         })},
        {"no key", edit(0, [](const QByteArray &) -> QByteArray { return QByteArray(R"({"result":[{"msg":"无此文件"}]})"); })},
    };
    // The control run: unedited replies in the same chunks do decode, so a nullopt below comes
    // from the edit.
    ASSERT_EQ(Assemble(text, 5, PlainReply), QByteArray::fromBase64(text));
    for (const Case &c : cases)
        EXPECT_EQ(Assemble(text, 5, c.reply), std::nullopt) << c.what;
}

TEST(AttachmentRecord, NewRowsFromFilesAndTheirCopies)
{
    testsupport::TempDir dir;
    const QString photo = dir.write(QStringLiteral("Photo.JPG"), QByteArray(2048, 'x'));
    const QString notes = dir.write(QStringLiteral("notes.txt"), "n");
    const QString bare = dir.write(QStringLiteral("README"), "r");
    const auto p = NewFileRow(photo, StaffOwner);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->username, QStringLiteral("Photo.JPG"));
    EXPECT_EQ(p->filetype, QStringLiteral(".jpg"));
    EXPECT_TRUE(p->filename.endsWith(QStringLiteral(".jpg")));
    EXPECT_EQ(p->filesize, QStringLiteral("2K"));
    EXPECT_EQ(p->showflag, 1);
    EXPECT_TRUE(p->defaultflag);
    EXPECT_EQ(p->referbilltype, StaffOwner);
    EXPECT_EQ(p->refermasterid, 0);
    const auto n = NewFileRow(notes, ProductOwner);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->showflag, 0);
    EXPECT_FALSE(n->defaultflag);
    EXPECT_EQ(NewFileRow(bare, ProductOwner)->showflag, 0);
    const auto cam = NewFileRow(photo, ProductOwner, true);
    EXPECT_TRUE(cam->filename.endsWith(QStringLiteral(".JPG")));
    EXPECT_EQ(cam->filetype, QStringLiteral(".JPG"));
    // An absent file gives no row at all, not a row of size 0.
    EXPECT_FALSE(NewFileRow(dir.filePath(QStringLiteral("missing.png")), ProductOwner));

    // The source poses as an uploaded row. Its copy must lose the id and the status, or the upload
    // loop would skip it, and it needs a stored name of its own. It keeps the path of the local
    // file.
    AttachmentRow source = *p;
    source.picfileid = 9;
    source.upstatus = 1;
    const AttachmentRow copy = CopiedRow(source);
    EXPECT_NE(copy.filename, source.filename);
    EXPECT_TRUE(IsStoredFileName(copy.filename));
    EXPECT_EQ(copy.picfileid, 0);
    EXPECT_EQ(copy.upstatus, 0);
    EXPECT_FALSE(copy.defaultflag);
    EXPECT_EQ(copy.filepath, source.filepath);
    EXPECT_EQ(copy.username, source.username);
}

TEST(AttachmentRecord, UploadLoopSkipsUploadedRowsAndStopsAtAnUnreadableFile)
{
    QList<AttachmentRow> rows(5);
    rows[1].upstatus = 1;
    rows[2].upstatus = 2;
    // Outcomes are used up per send, not per row: row 0 is accepted, row 2 refused, row 3
    // unreadable. The fourth is never reached, because the loop stops and returns row 3.
    const SendOutcome outcomes[] = {SendOutcome::Accepted, SendOutcome::Refused, SendOutcome::Unreadable,
                                    SendOutcome::Accepted};
    QList<int> sent, steps;
    QList<std::pair<int, SendOutcome>> done;
    int at = 0;
    UploadLoopCallbacks callbacks;
    callbacks.rowDone = [&](int row, SendOutcome o) { done.append({row, o}); };
    callbacks.stepped = [&](int n) { steps.append(n); };
    const int stop = RunUploadLoop(rows, [&](const AttachmentRow &) { sent.append(at); return outcomes[at++]; },
                                   callbacks);
    EXPECT_EQ(stop, 3);
    EXPECT_EQ(sent.size(), 3); // rows 0, 2 and 3: row 1 was uploaded
    EXPECT_EQ(done, (QList<std::pair<int, SendOutcome>>{{0, SendOutcome::Accepted}, {2, SendOutcome::Refused}}));
    // A skipped row counts as a step, the unreadable one does not: the steps come from rows 0, 1
    // and 2.
    EXPECT_EQ(steps, (QList<int>{1, 2, 3}));
    EXPECT_EQ(StatusAfter(2, SendOutcome::Accepted), 1);
    EXPECT_EQ(StatusAfter(0, SendOutcome::Refused), 2);
    // Without a verdict from the server the old status stays, so a refused row remains refused.
    EXPECT_EQ(StatusAfter(2, SendOutcome::NoAnswer), 2);
    EXPECT_EQ(StatusAfter(0, SendOutcome::NotSent), 0);
}

} // namespace
} // namespace attachments

namespace attachments {
namespace {

TEST(AttachmentRequestBodies, InsertUpdateAndDeleteCarryTheirKeysInOrder)
{
    AttachmentRow row;
    // Apostrophes and non-ASCII letters check the doubling of quotes in the field list and the
    // UTF-8 of the body.
    row.username = QStringLiteral("O'Neil 照片.jpg");
    row.filename = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}.jpg");
    row.remark = QStringLiteral("r'1");
    row.filetype = QStringLiteral(".jpg");
    row.filesize = QStringLiteral("1K");
    row.filepath = QStringLiteral("/home/op/私人/O'Neil 照片.jpg");
    row.defaultflag = true;
    row.showflag = 1;
    row.picfileid = 42;
    row.referbilltype = 1; // the window's owner wins
    const QByteArray data(100, '\x7f');
    const QByteArray body = AttachmentInsertBody(row, {ProductOwner, 12, 12}, 3,
                                                 QDateTime(QDate(2023, 9, 1), QTime(10, 0)), MimeBase64(data));
    EXPECT_TRUE(body.startsWith("{\"loginflag\":\"0\",\"accountid\":"));
    // ordered_json keeps the keys as written; the plain json type sorts them and would hide a
    // wrong order.
    const auto json = nlohmann::ordered_json::parse(body.toStdString());
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"loginflag", "accountid", "opid", "editflag", "fileflag", "filedata",
                                              "filename", "fldname", "fldcontent", "tbid"}));
    EXPECT_EQ(json["editflag"], 0);
    EXPECT_EQ(json["fileflag"], 1);
    // An insert sends 0 although the row already carries picfileid 42; update and delete send the
    // id.
    EXPECT_EQ(json["tbid"], 0);
    EXPECT_EQ(QByteArray::fromStdString(json["filedata"].get<std::string>()), MimeBase64(data));
    // Of the local path only the file name is sent, without its folders. True flags are written as
    // -1, and the owner given in the call supplies 0,12,12 after the time.
    EXPECT_EQ(QString::fromStdString(json["fldcontent"]),
              QStringLiteral("3,'2023-09-01 10:00:00',0,12,12,-1,0,'O''Neil 照片.jpg',"
                             "'{6F9619FF-8B86-D011-B42D-00C04FC964FF}.jpg','r''1','.jpg','1K','O''Neil 照片.jpg',0,1"));
    const auto update = nlohmann::ordered_json::parse(AttachmentUpdateBody(row).toBytes().toStdString());
    EXPECT_EQ(update["editflag"], 1);
    EXPECT_EQ(update["filedata"], "");
    EXPECT_EQ(update["tbid"], 42);
    // An update sets just these four fields and carries no file data, so the stored file name
    // stays out of it.
    EXPECT_EQ(QString::fromStdString(update["fldcontent"]),
              QStringLiteral("defaultflag=-1,bm=0,username='O''Neil 照片.jpg',remark='r''1'"));
    const auto remove = nlohmann::ordered_json::parse(AttachmentDeleteBody(42, row.filename).toBytes().toStdString());
    EXPECT_EQ(remove["editflag"], 2);
    EXPECT_EQ(remove["fileflag"], 2);
    EXPECT_EQ(remove["fldname"], "");
    EXPECT_EQ(remove["tbid"], 42);
}

} // namespace
} // namespace attachments
