// An upload's body decoded as it arrives, in pieces of any size: the file is
// what decoding the whole body's "filedata" gives, and the rest is the body
// with that text left empty.

#include "UploadSpool.h"

#include "support/TempDir.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace servertest {
namespace {

using server::UploadSpool;

std::string FileText(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string Decoded(const std::string &base64)
{
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(base64));
    return bytes.toStdString();
}

struct Fed
{
    bool appended = true;
    bool finished = false;
    std::string rest;
    bool hasFile = false;
    std::string file;
};

// Feeds a body in pieces of `piece` bytes and moves the file out.
Fed Feed(const std::filesystem::path &folder, const std::string &body, size_t piece, size_t restLimit = 4096)
{
    UploadSpool spool(folder, restLimit);
    Fed out;
    for (size_t at = 0; at < body.size() && out.appended; at += piece)
        out.appended = spool.append(body.data() + at, std::min(piece, body.size() - at));
    if (!out.appended)
        return out;
    out.finished = spool.finish();
    out.rest = spool.rest();
    out.hasFile = spool.hasFile();
    if (out.finished && spool.moveTo(folder / "stored")) {
        out.file = FileText(folder / "stored");
        std::filesystem::remove(folder / "stored");
    }
    return out;
}

TEST(UploadSpool, TheFileIsTheDecodedTextAndTheRestTheBodyWithoutIt)
{
    testsupport::TempDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    std::string binary;
    for (int i = 0; i < 70000; ++i)
        binary += static_cast<char>((i * 7919) & 0xFF);
    const std::string base64 = QByteArray::fromStdString(binary).toBase64().toStdString();
    // The same text as JSON writers put it: with escaped slashes, with line
    // breaks every 76 characters, with a character as \u escape.
    std::string escapedSlashes, withBreaks;
    for (size_t i = 0; i < base64.size(); ++i) {
        escapedSlashes += base64[i] == '/' ? std::string("\\/") : std::string(1, base64[i]);
        withBreaks += base64[i];
        if (i % 76 == 75)
            withBreaks += "\\r\\n";
    }
    struct Case
    {
        const char *what;
        std::string filedata;
    };
    const std::vector<Case> cases = {
        {"plain", base64},
        {"escaped slashes", escapedSlashes},
        {"line breaks", withBreaks},
        {"a \\u escape", "\\u0041" + base64.substr(1)},
        {"empty", ""},
    };
    for (const Case &c : cases) {
        const std::string body = R"({"accountid":1,"filename":"{A}.png","note":"\"filedata\":\"x\"","filedata":")" +
                                 c.filedata + R"(","list":["filedata"],"end":{"filedata":"AAAA"}})";
        const std::string expectedRest = R"({"accountid":1,"filename":"{A}.png","note":"\"filedata\":\"x\"","filedata":"","list":["filedata"],"end":{"filedata":"AAAA"}})";
        std::string expectedFile = Decoded(c.filedata == "" ? "" : base64);
        if (std::string(c.what) == "a \\u escape")
            expectedFile = Decoded("A" + base64.substr(1));
        for (const size_t piece : {size_t(1), size_t(3), size_t(4096), body.size()}) {
            const Fed fed = Feed(folder, body, piece);
            ASSERT_TRUE(fed.finished) << c.what << " " << piece;
            EXPECT_EQ(fed.rest, expectedRest) << c.what << " " << piece;
            EXPECT_TRUE(fed.hasFile) << c.what;
            EXPECT_EQ(fed.file, expectedFile) << c.what << " " << piece;
        }
    }
    // Nothing is left behind in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(UploadSpool, WhatIsNotOneFileTextIsRefusedOrLeftToTheParse)
{
    testsupport::TempDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    // Two file texts, or one left open: refused.
    EXPECT_FALSE(Feed(folder, R"({"filedata":"AAAA","filedata":"BBBB"})", 2).finished);
    EXPECT_FALSE(Feed(folder, R"({"filedata":"AAAA)", 2).finished);
    EXPECT_FALSE(Feed(folder, R"({"filedata":"AA\qAA"})", 2).finished);
    // The rest beyond its limit: refused as it arrives, whatever the file's size.
    EXPECT_FALSE(Feed(folder, R"({"remark":")" + std::string(5000, 'x') + R"("})", 100).appended);
    EXPECT_TRUE(Feed(folder, R"({"remark":"x","filedata":")" + std::string(50000, 'A') + R"("})", 100).finished);
    // Without a file text the rest is the whole body and no file is made.
    const Fed none = Feed(folder, R"({"editflag":2,"filename":"x"})", 5);
    EXPECT_TRUE(none.finished);
    EXPECT_FALSE(none.hasFile);
    EXPECT_EQ(none.rest, R"({"editflag":2,"filename":"x"})");
    // A key written with escapes is no file text here (the parse finds it).
    const Fed escaped = Feed(folder, R"({"\u0066iledata":"AAAA"})", 5);
    EXPECT_FALSE(escaped.hasFile);
    EXPECT_EQ(escaped.rest, R"({"\u0066iledata":"AAAA"})");
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(UploadSpool, AFileTextFoundByTheParseIsTakenOnce)
{
    testsupport::TempDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    UploadSpool spool(folder, 4096);
    ASSERT_TRUE(spool.finish());
    EXPECT_TRUE(spool.takeText("QUJD"));
    EXPECT_FALSE(spool.takeText("QUJD"));
    ASSERT_TRUE(spool.moveTo(folder / "stored"));
    EXPECT_EQ(FileText(folder / "stored"), "ABC");
}

} // namespace
} // namespace servertest
