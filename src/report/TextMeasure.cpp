/*
 * Measures text with Qt font metrics on a scale where one font pixel is one text unit, then
 * converts the results to millimetres. MakeFont sets that scale, so MetricsOf and BreakLines
 * expect a font built by it. BreakLines answers from a process-wide cache and breaks the text
 * itself on a miss, while FontCheck keeps its own process-wide record of the families and
 * characters it has tested. Each of the two stores has a mutex, which is released before text is
 * broken or a handler is called.
 */
#include "TextMeasure.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QTextLayout>
#include <QtDebug>
#include <cmath>

namespace report {

namespace {

constexpr double kMmPerPoint = 25.4 / 72.0;

// The mutex guards all the other fields. The checked sets save repeated font lookups; reportedKeys
// limits the messages to one of each sort per family.
struct FontCheckState {
    QMutex mutex;
    FontCheck::Handler handler;
    QStringList reported;
    QSet<QString> reportedKeys;
    QSet<QString> checkedFamilies;
    QHash<QString, QSet<char32_t>> checkedChars;
};

FontCheckState &state()
{
    static FontCheckState s;
    return s;
}

} // namespace

QFont MakeFont(const FontSpec &spec)
{
    QFont f(spec.family);
    // Chinese glyphs come from the default family when the chosen one lacks them.
    f.setFamilies({spec.family, QString::fromLatin1(DefaultFontFamily)});
    // Pixels stand for text units here: 10 points are 3.528 mm, or 353 pixels. Qt refuses a pixel
    // size of zero or less, hence the lower limit of 1.
    f.setPixelSize(std::max(1, int(std::lround(spec.size * kMmPerPoint * TextUnitsPerMm))));
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    // Without shaping every character is drawn with the glyph the font maps
    // it to. Shaped, the CJK fonts swap digits after a letter ("SK-2026",
    // "T001") for alternates that map back to no character, and the digits
    // went missing from a PDF's text.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

FontMetricsMm MetricsOf(const QFont &font)
{
    const QFontMetricsF fm(font);
    return {fm.ascent() / TextUnitsPerMm, fm.height() / TextUnitsPerMm};
}

namespace {

// Measured lines, kept per font, text, width and wrap: the two passes of a
// report that shows its page count, and the bills of a merged print, lay out
// the same texts again and again.
struct BrokenText {
    // The three lists run in parallel, one entry per line.
    QStringList lines;
    QList<double> widths;
    QList<bool> paragraphEnds;
};

struct BreakKey {
    QString font;
    QString text;
    // An integer, so that equality and hash agree exactly; 50 mm is stored as 5000000.
    qint64 width = 0; // in thousandths of a text unit
    bool wrap = false;
    bool operator==(const BreakKey &) const = default;
};

// Must cover no field that operator== ignores, or equal keys could land in different buckets.
// QHash finds it through the namespace of BreakKey.
size_t qHash(const BreakKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.font, k.text, k.width, k.wrap);
}

struct BreakCache {
    static constexpr qsizetype kLimit = 50000; // entries; dropped all at once past it
    QMutex mutex;
    QHash<BreakKey, BrokenText> entries;
};

BreakCache &breakCache()
{
    static BreakCache c;
    return c;
}

void breakUncached(const QString &input, const QFont &font, double widthMm, bool wrap, BrokenText *out)
{
    QStringList *lines = &out->lines;
    QList<double> *widths = &out->widths;
    QList<bool> *paragraphEnds = &out->paragraphEnds;
    QString text = input;
    text.remove(u'\r');
    const QFontMetricsF fm(font);
    const double width = widthMm * TextUnitsPerMm;
    // An empty text still yields one empty paragraph, and "a\n\nb" yields three, so blank lines
    // keep their height in the layout.
    const QStringList paragraphs = text.split(u'\n');
    for (const QString &para : paragraphs) {
        const double natural = fm.horizontalAdvance(para);
        // A paragraph that is not wrapped stays one line even when it is wider than the limit, and
        // its width includes trailing spaces.
        if (!wrap || natural <= width || para.isEmpty()) {
            lines->append(para);
            widths->append(natural / TextUnitsPerMm);
            if (paragraphEnds)
                paragraphEnds->append(true);
            continue;
        }
        QTextLayout layout(para, font);
        QTextOption option;
        // Breaks between words where possible and inside a word when it is wider than the line by
        // itself.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.setCacheEnabled(false);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The width has to be set before the text range is read, because it decides how many
            // characters the line takes.
            line.setLineWidth(width);
            QString part = para.mid(line.textStart(), line.textLength());
            // Spaces at the break are dropped before measuring, so that they do not shift centred
            // or right-aligned lines.
            while (part.endsWith(u' '))
                part.chop(1);
            lines->append(part);
            widths->append(fm.horizontalAdvance(part) / TextUnitsPerMm);
            if (paragraphEnds)
                paragraphEnds->append(false);
        }
        layout.endLayout();
        // Lines were flagged false as they came, since the last one is known only after the loop.
        if (paragraphEnds && !paragraphEnds->isEmpty())
            paragraphEnds->last() = true;
    }
}

} // namespace

void BreakLines(const QString &text, const QFont &font, double widthMm, bool wrap, QStringList *lines,
                QList<double> *widths, QList<bool> *paragraphEnds)
{
    // The fallback families, hinting and kerning join the key so that fonts differing in just
    // these do not share an entry.
    BreakKey key{font.key() + u'|' + font.families().join(u',') + u'|' + QString::number(int(font.hintingPreference())) +
                     (font.kerning() ? u'k' : u'-'),
                 text, qint64(std::llround(widthMm * TextUnitsPerMm * 1000)), wrap};
    BreakCache &cache = breakCache();
    {
        // Results are copied out under the lock, because another thread's insert or clear would
        // invalidate the iterator.
        QMutexLocker lock(&cache.mutex);
        const auto it = cache.entries.constFind(key);
        if (it != cache.entries.cend()) {
            *lines = it->lines;
            *widths = it->widths;
            if (paragraphEnds)
                *paragraphEnds = it->paragraphEnds;
            return;
        }
    }
    BrokenText broken;
    // Runs unlocked so that threads can measure in parallel. Two threads may break the same text
    // at once; the later insert then replaces an equal entry.
    breakUncached(text, font, widthMm, wrap, &broken);
    *lines = broken.lines;
    *widths = broken.widths;
    if (paragraphEnds)
        *paragraphEnds = broken.paragraphEnds;
    QMutexLocker lock(&cache.mutex);
    if (cache.entries.size() >= BreakCache::kLimit)
        cache.entries.clear();
    // Comes after the copies to the caller, as the move empties the local result.
    cache.entries.insert(std::move(key), std::move(broken));
}

void FontCheck::setHandler(Handler handler)
{
    QMutexLocker lock(&state().mutex);
    state().handler = std::move(handler);
}

// Gathers messages under the lock and delivers them after it. A text without new characters for
// its family costs set lookups and no glyph tests.
void FontCheck::check(const QFont &font, const QString &text)
{
    FontCheckState &s = state();
    const QString family = font.family();
    QStringList messages;
    {
        QMutexLocker lock(&s.mutex);
        if (!s.checkedFamilies.contains(family)) {
            s.checkedFamilies.insert(family);
            if (!QFontDatabase::hasFamily(family)) {
                const QString key = QStringLiteral("family:") + family;
                if (!s.reportedKeys.contains(key)) {
                    s.reportedKeys.insert(key);
                    messages << QStringLiteral("字体“%1”未安装，改用“%2”打印")
                                    .arg(family, QFontInfo(font).family());
                }
            }
        }
        QSet<char32_t> &checked = s.checkedChars[family];
        QString missing;
        const QFontMetricsF fm(font);
        for (char32_t c : text.toUcs4()) {
            // Control characters and spaces have no visible glyph to miss.
            if (c < 0x20 || c == 0x3000 || QChar::isSpace(c) || checked.contains(c))
                continue;
            checked.insert(c);
            if (!fm.inFontUcs4(c))
                missing += QString::fromUcs4(&c, 1);
        }
        if (!missing.isEmpty()) {
            const QString key = QStringLiteral("glyph:") + family;
            // The message lists the missing characters of the first text that has some; later ones
            // in the same family stay unreported.
            if (!s.reportedKeys.contains(key)) {
                s.reportedKeys.insert(key);
                messages << QStringLiteral("字体“%1”及已安装的字体中没有字符“%2”，这些字符将打印为方框")
                                .arg(family, missing);
            }
        }
        s.reported << messages;
    }
    for (const QString &m : messages) {
        qWarning().noquote() << m;
        // The handler is copied and then called unlocked, on the thread that ran the check. The
        // mutex is not recursive, so a handler calling reported() under the lock would deadlock.
        Handler h;
        {
            QMutexLocker lock(&s.mutex);
            h = s.handler;
        }
        if (h)
            h(m);
    }
}

QStringList FontCheck::reported()
{
    QMutexLocker lock(&state().mutex);
    return state().reported;
}

// Forgets what was tested and reported, but keeps the handler.
void FontCheck::resetForTests()
{
    QMutexLocker lock(&state().mutex);
    state().reported.clear();
    state().reportedKeys.clear();
    state().checkedFamilies.clear();
    state().checkedChars.clear();
}

} // namespace report
