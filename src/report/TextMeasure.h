#pragma once

#include "ReportTemplate.h"

#include <QFont>
#include <QList>
#include <QStringList>
#include <functional>

namespace report {

// Text is measured and drawn in hundredths of a millimetre, whatever the
// device: the layout never asks a screen, so it runs in workers and offscreen.
inline constexpr double TextUnitsPerMm = 100.0;

QFont MakeFont(const FontSpec &spec);

struct FontMetricsMm {
    double ascent = 0;
    double lineHeight = 0;
};
FontMetricsMm MetricsOf(const QFont &font);

// Breaks a text into the lines that fit `widthMm` (all on one line per
// paragraph when `wrap` is off), with each line's width in mm.
// `paragraphEnds`, when given, flags the lines that end a paragraph (justified
// text leaves those as they are).
void BreakLines(const QString &text, const QFont &font, double widthMm, bool wrap, QStringList *lines,
                QList<double> *widths, QList<bool> *paragraphEnds = nullptr);

// Chinese text must not print as boxes silently: a family that is not
// installed, or characters that no installed font has, are reported once per
// family through the handler (and the log).
class FontCheck
{
public:
    using Handler = std::function<void(const QString &message)>;
    static void setHandler(Handler handler);
    static void check(const QFont &font, const QString &text);
    static QStringList reported();
    static void resetForTests();
};

} // namespace report
