/*
 * Colours, emboldens and links parts of a text document by merging character formats; the text
 * itself stays unchanged, so positions found earlier remain valid. MarkChangeList and
 * MarkUpdateLog walk the paragraphs, choose a length by the line's wording and pass the line to
 * MarkFirstOccurrence, which finds it and hands the range to Format. LinkifyDocument makes
 * anchors, and OpenWebLink opens an address after IsWebLink has accepted it.
 */
#include "ChangeListMarking.h"

#include "coreui/DesktopOpen.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace shell {

namespace {

void Format(QTextDocument *document, int start, int length, const QColor &color, bool bold)
{
    // characterCount includes the closing paragraph mark, which a cursor cannot pass: for the text
    // "abc" it is 4, so the end is at most 3.
    const int end = qMin(start + length, document->characterCount() - 1);
    if (start < 0 || end <= start)
        return;
    QTextCursor cursor(document);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    if (color.isValid())
        format.setForeground(color);
    if (bold)
        format.setFontWeight(QFont::Bold);
    cursor.mergeCharFormat(format);
}

} // namespace

bool MarkFirstOccurrence(QTextDocument *document, const QString &lineText, int length, const QColor &color,
                         bool bold)
{
    if (!document || lineText.isEmpty())
        return false;
    const QTextCursor found =
        document->find(lineText, 0, QTextDocument::FindWholeWords | QTextDocument::FindCaseSensitively);
    if (found.isNull())
        return false;
    // The length is counted from the line's start, and a shorter line lets the range run over its
    // paragraph mark: "未知" has two characters but is marked for three.
    Format(document, found.selectionStart(), length, color, bold);
    return true;
}

void MarkChangeList(QTextDocument *document)
{
    if (!document)
        return;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString line = block.text();
        int length = 0;
        if (line == QStringLiteral("增加：") || line == QStringLiteral("优化：") ||
            line == QStringLiteral("修正：") || line == QStringLiteral("未知"))
            length = 3;
        else if (line.contains(QStringLiteral("正式版发布！")))
            length = 6;
        if (length > 0)
            MarkFirstOccurrence(document, line, length, QColor(), true);
    }
}

void MarkUpdateLog(QTextDocument *document)
{
    if (!document)
        return;
    // This runs first so that a heading inside the range gets its own colour over the green.
    // Format clips the range, or skips it, when the document is too short.
    Format(document, 171, 83, QColor(0x00, 0x80, 0x00), false);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString line = block.text();
        if (line.contains(QStringLiteral("升级内容：")))
            MarkFirstOccurrence(document, line, 13, QColor(0xFF, 0x00, 0x00), true);
        else if (line.contains(QStringLiteral("正式版发布！")))
            MarkFirstOccurrence(document, line, 14, QColor(0x80, 0x00, 0x00), true);
    }
}

void LinkifyDocument(QTextDocument *document)
{
    if (!document)
        return;
    static const QRegularExpression address(QStringLiteral("(https?://|www\\.)[^\\s<>\"'，。；、）]+"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The plain text has one character for each paragraph break, so match offsets serve directly
    // as cursor positions.
    const QString text = document->toPlainText();
    auto it = address.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString href = match.captured(0);
        // The link target needs a scheme to pass IsWebLink; the visible text keeps its short form.
        if (href.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
            href.prepend(QStringLiteral("http://"));
        QTextCursor cursor(document);
        cursor.setPosition(int(match.capturedStart(0)));
        cursor.setPosition(int(match.capturedEnd(0)), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorHref(href);
        format.setForeground(QColor(0, 0, 0xFF));
        format.setFontUnderline(true);
        cursor.mergeCharFormat(format);
    }
}

bool IsWebLink(const QString &url)
{
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && !u.host().isEmpty() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"));
}

bool OpenWebLink(const QString &url)
{
    if (!IsWebLink(url))
        return false;
    return coreui::OpenUrlWithDesktop(QUrl(url, QUrl::StrictMode));
}

} // namespace shell
