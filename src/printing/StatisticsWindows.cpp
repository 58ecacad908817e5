/*
 * Registers a factory for each statistics window, so that a window is built when its factory is
 * called and not at registration.
 */
#include "printing/StatisticsWindows.h"

#include "coreui/FactoryRegistry.h"
#include "printing/DetailStatisticsWindow.h"
#include "printing/SummaryStatisticsWindow.h"

namespace printing
{

void RegisterStatisticsWindows()
{
    // The same names as the shell's factory table (printing.detailStats, printing.totalStats).
    coreui::FactoryRegistry::add(QStringLiteral("printing.detailStats"), [](const QVariantMap &, QWidget *) {
        // Stored as QWidget *, since a QVariant keeps the exact pointer type and the caller need
        // not know the class.
        return QVariant::fromValue<QWidget *>(new DetailStatisticsWindow(nullptr));
    });
    coreui::FactoryRegistry::add(QStringLiteral("printing.totalStats"), [](const QVariantMap &, QWidget *) {
        return QVariant::fromValue<QWidget *>(new SummaryStatisticsWindow(nullptr));
    });
}

} // namespace printing
