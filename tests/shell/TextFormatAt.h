#pragma once

#include <QTextBlock>
#include <QTextDocument>

namespace shelltest {

// The format of the character at `position`, read from its text fragment (a
// cursor would report the next character's format at the start of a block).
inline QTextCharFormat FormatAt(const QTextDocument &doc, int position)
{
    const QTextBlock block = doc.findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.contains(position))
            return fragment.charFormat();
    }
    return block.charFormat();
}

} // namespace shelltest
