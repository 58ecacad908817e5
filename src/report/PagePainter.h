#pragma once

#include "PreparedReport.h"

class QPainter;

namespace report {

// Paints one prepared page. The painter's origin is the paper's top-left
// corner and its unit is one device pixel at `dpiX` by `dpiY`. Works on any
// paint device: printer, PDF writer, image.
void PaintPage(QPainter &painter, const PreparedPage &page, double dpiX, double dpiY);

// The pixel size of a page rendered at `dpi`.
QSize PagePixelSize(const PreparedPage &page, double dpi);

// Renders a page to an image (white background) at `dpi`.
QImage RenderPage(const PreparedPage &page, double dpi);

} // namespace report
