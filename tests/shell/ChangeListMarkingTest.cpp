/*
 * Runs the two marking functions over small plain-text documents and reads the character formats
 * back at chosen positions. The positions sit on both sides of a boundary, so a range that is one
 * character too long or too short fails. The last test checks which link schemes are accepted.
 */
#include "TextFormatAt.h"
#include "shell/ChangeListMarking.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace shell;

namespace {

using shelltest::FormatAt;

bool BoldAt(QTextDocument &doc, int position) { return FormatAt(doc, position).fontWeight() == QFont::Bold; }

} // namespace

TEST(ChangeListMarking, HeadingsAreBoldAtTheirFirstOccurrenceOnly)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("增加：\n1.一项\n增加：\n8.20正式版发布！\n"));
    MarkChangeList(&doc);
    EXPECT_TRUE(BoldAt(doc, 0));
    EXPECT_TRUE(BoldAt(doc, 2));
    // The heading fills positions 0 to 2, so position 3 is the line break after it and has to stay
    // plain.
    EXPECT_FALSE(BoldAt(doc, 3));
    const int second = doc.findBlockByNumber(2).position();
    EXPECT_FALSE(BoldAt(doc, second));
    const int release = doc.findBlockByNumber(3).position();
    // The bold run on this line is six characters long: offset 5 is the last bold one and offset 6
    // is plain, although the text goes on.
    EXPECT_TRUE(BoldAt(doc, release));
    EXPECT_TRUE(BoldAt(doc, release + 5));
    EXPECT_FALSE(BoldAt(doc, release + 6));
}

TEST(ChangeListMarking, UpdateLogColours)
{
    QString text = QString(200, QLatin1Char('x')) + QStringLiteral("\n");
    text += QStringLiteral("20230901升级内容：\n一项\n20230801升级内容：\n20230701正式版发布！\n");
    QTextDocument doc;
    doc.setPlainText(text);
    MarkUpdateLog(&doc);
    // The first line holds positions 0 to 199. Green begins at 171, so 170 is the last character
    // without it and 199 the end of the line.
    EXPECT_EQ(FormatAt(doc, 171).foreground().color(), QColor(0, 0x80, 0));
    EXPECT_EQ(FormatAt(doc, 199).foreground().color(), QColor(0, 0x80, 0));
    EXPECT_NE(FormatAt(doc, 170).foreground().color(), QColor(0, 0x80, 0));
    // Both dated headings are marked. Each has 8 digits and 5 further characters, so offset 12 is
    // its last character and offset 13 the line break.
    for (int block : {1, 3}) {
        const int at = doc.findBlockByNumber(block).position();
        EXPECT_EQ(FormatAt(doc, at).foreground().color(), QColor(0xFF, 0, 0)) << block;
        EXPECT_TRUE(BoldAt(doc, at + 12)) << block;
        EXPECT_FALSE(BoldAt(doc, at + 13)) << block;
    }
    const int release = doc.findBlockByNumber(4).position();
    EXPECT_EQ(FormatAt(doc, release + 13).foreground().color(), QColor(0x80, 0, 0));
    EXPECT_TRUE(BoldAt(doc, release + 13));
}

TEST(ChangeListMarking, OnlyWebLinksOpen)
{
    EXPECT_TRUE(IsWebLink(QStringLiteral("http://example.com/a")));
    EXPECT_TRUE(IsWebLink(QStringLiteral("HTTPS://example.com")));
    EXPECT_FALSE(IsWebLink(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(IsWebLink(QStringLiteral("javascript:alert(1)")));
    EXPECT_FALSE(IsWebLink(QStringLiteral("/usr/bin/xterm")));
    EXPECT_FALSE(IsWebLink(QStringLiteral("smb://host/share")));
    // OpenWebLink is called with a refused link alone, so this covers its false return and opens
    // nothing.
    EXPECT_FALSE(OpenWebLink(QStringLiteral("file:///tmp")));
}
