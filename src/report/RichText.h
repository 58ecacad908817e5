#pragma once

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QImage>
#include <QTextDocument>

namespace report {

// A text document that never loads anything: rich text of a template may not
// reach files or the network through <img src> or style sheets.
class SealedTextDocument : public QTextDocument
{
public:
    // Lays `html` out in hundredths of a millimetre: point sizes in the HTML
    // resolve against a 2540 dpi device, not against a screen.
    SealedTextDocument(const QString &html, const QFont &font, double widthUnits)
    {
        documentLayout()->setPaintDevice(unitDevice());
        setDefaultFont(font);
        setDocumentMargin(0);
        setHtml(html);
        setTextWidth(widthUnits);
    }

protected:
    QVariant loadResource(int, const QUrl &) override { return QVariant(); }

private:
    static QImage *unitDevice()
    {
        thread_local QImage device = [] {
            QImage img(1, 1, QImage::Format_ARGB32);
            img.setDotsPerMeterX(100000);
            img.setDotsPerMeterY(100000);
            return img;
        }();
        return &device;
    }
};

} // namespace report
