#pragma once

#include <QObject>

namespace coreui
{

// Program-wide notices between areas that may not include each other: a
// window that changes data says so here, and the windows that show figures
// made from that data listen.
class ClientEvents : public QObject
{
    Q_OBJECT
  public:
    static ClientEvents &instance();

  Q_SIGNALS:
    // Receipts were saved (new, edited or imported), deleted, audited or
    // voided: counts and totals of receipts are out of date.
    void receiptsChanged();
    // The local print templates were synchronised: lists of print styles are
    // out of date.
    void printTemplatesChanged();

  private:
    ClientEvents() = default;
};

} // namespace coreui
