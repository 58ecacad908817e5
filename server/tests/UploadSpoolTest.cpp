// An upload's body decoded as it arrives, in pieces of any size: the file is
// what decoding the whole body's "filedata" gives, and the rest is the body
// with that text left empty.

#include "UploadSpool.h"

#include "ServerFixture.h"

#include "support/TempDir.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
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

// The spool's files in a folder (the ".part" files of uploads under way).
std::vector<std::filesystem::path> SpoolFiles(const std::filesystem::path &folder)
{
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
        out.push_back(entry.path());
    return out;
}

bool OwnerOnly(const std::filesystem::path &file)
{
    using std::filesystem::perms;
    const perms p = std::filesystem::status(file).permissions();
    return (p & (perms::group_all | perms::others_all)) == perms::none &&
           (p & (perms::owner_read | perms::owner_write)) == (perms::owner_read | perms::owner_write);
}

// A file text that decodes to more than one write buffer, so that its file is
// made while the body still arrives.
std::string LargeFileText()
{
    return std::string((UploadSpool::kWriteBuffer / 3 + 1) * 4, 'Q');
}

TEST(UploadSpool, ItsFileIsTheOwnersAloneFromTheFirstBytes)
{
    testsupport::TempDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    {
        UploadSpool spool(folder, 4096);
        const std::string start = R"({"filename":"a.png","filedata":")" + LargeFileText();
        ASSERT_TRUE(spool.append(start.data(), start.size()));
        const auto made = SpoolFiles(folder);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].extension(), ".part");
        EXPECT_TRUE(OwnerOnly(made[0]));
        ASSERT_TRUE(spool.append("\"}", 2));
        ASSERT_TRUE(spool.finish());
        ASSERT_TRUE(spool.moveTo(folder / "stored"));
        EXPECT_TRUE(OwnerOnly(folder / "stored"));
    }
    // The files made at the end: a small text's, one the parse found, and the
    // empty file of a body without a text.
    for (const std::string &text : {std::string("QUJD"), std::string()}) {
        UploadSpool spool(folder, 4096);
        const std::string body = R"({"filedata":")" + text + R"("})";
        ASSERT_TRUE(spool.append(body.data(), body.size()));
        ASSERT_TRUE(spool.finish());
        ASSERT_TRUE(spool.moveTo(folder / "small"));
        EXPECT_TRUE(OwnerOnly(folder / "small")) << text;
    }
    {
        UploadSpool spool(folder, 4096);
        ASSERT_TRUE(spool.finish());
        ASSERT_TRUE(spool.takeText("QUJD"));
        ASSERT_TRUE(spool.moveTo(folder / "taken"));
        EXPECT_TRUE(OwnerOnly(folder / "taken"));
    }
}

TEST(UploadSpool, ASpoolThatEndsWithoutBeingStoredLeavesNoFile)
{
    testsupport::TempDir dir;
    const std::filesystem::path folder = std::filesystem::path(dir.path().toStdString()) / "spool";
    const std::string file = LargeFileText();
    struct Ending
    {
        const char *what;
        std::function<void(UploadSpool &)> run;
    };
    auto append = [](UploadSpool &spool, const std::string &text) { ASSERT_TRUE(spool.append(text.data(), text.size())); };
    const std::vector<Ending> endings = {
        {"the connection ends inside the file's text",
         [&](UploadSpool &spool) { append(spool, R"({"filedata":")" + file); }},
        {"the body is whole, the request refused",
         [&](UploadSpool &spool) {
             append(spool, R"({"filedata":")" + file + R"("})");
             EXPECT_TRUE(spool.finish());
         }},
        {"a second file text",
         [&](UploadSpool &spool) {
             append(spool, R"({"filedata":")" + file + R"(","filedata":"QUJD"})");
             EXPECT_FALSE(spool.finish());
         }},
        {"the text is left open",
         [&](UploadSpool &spool) {
             append(spool, R"({"filedata":")" + file);
             EXPECT_FALSE(spool.finish());
         }},
        {"a text found by the parse, the request refused",
         [&](UploadSpool &spool) {
             append(spool, R"({"remark":"x"})");
             EXPECT_TRUE(spool.finish());
             EXPECT_TRUE(spool.takeText(file));
         }},
        {"the move fails",
         [&](UploadSpool &spool) {
             append(spool, R"({"filedata":")" + file + R"("})");
             EXPECT_TRUE(spool.finish());
             EXPECT_FALSE(spool.moveTo(folder / "missing" / "stored"));
         }},
    };
    for (const Ending &ending : endings) {
        {
            UploadSpool spool(folder, 4096);
            ending.run(spool);
            // The file was made: its removal is what is tested.
            EXPECT_EQ(SpoolFiles(folder).size(), 1u) << ending.what;
        }
        EXPECT_TRUE(SpoolFiles(folder).empty()) << ending.what;
    }
}

class UploadSpoolOfTheServer : public ServerFixture
{
};

TEST_F(UploadSpoolOfTheServer, AnUploadRefusedAfterItsBodyLeavesNothingInTheFileStore)
{
    const std::filesystem::path store = std::filesystem::path(m_options.dataFolder) / "files";
    const std::string body = "{" + head(1, 1) +
                             R"(,"editflag":0,"fileflag":1,"filename":"a.png","fldname":"opid,referbilltype,filename",)"
                             R"("fldcontent":"1,0,'a.png'","tbid":0,"filedata":")" + LargeFileText() + R"("})";
    const Json reply = resultOf(m_server->handle("AA_PostFile", body, "Bearer " + sessionOf(1, 1)));
    EXPECT_NE(reply.value("msg", ""), "") << reply.dump();
    std::error_code ec;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(store, ec))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}

} // namespace
} // namespace servertest
