#pragma once

#include <QColor>
#include <QString>

class QTextDocument;

namespace shell {

// Marks lines of a text document the way the update window and the update log
// do: a line that matches is searched again from the start of the text (whole
// words, case sensitive) and `length` characters from the found place are
// formatted; a line that occurs twice is therefore marked at its first place.
bool MarkFirstOccurrence(QTextDocument *document, const QString &lineText, int length, const QColor &color,
                         bool bold);

// The change list of the online update: the headings "增加：", "优化：",
// "修正：", "未知" bold for 3 characters, lines holding "正式版发布！" for 6.
void MarkChangeList(QTextDocument *document);

// The update history: characters 171-253 green; lines holding "升级内容："
// red bold for 13 characters; lines holding "正式版发布！" maroon bold for 14.
void MarkUpdateLog(QTextDocument *document);

// Turns the web addresses (http, https, www.) in a plain-text document into
// links, so a text box that does not open links itself reports their clicks.
void LinkifyDocument(QTextDocument *document);

// Web links in downloaded text are opened only when they are http or https.
bool IsWebLink(const QString &url);
bool OpenWebLink(const QString &url);

} // namespace shell
