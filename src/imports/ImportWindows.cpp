#include "imports/ImportWindows.h"

#include "imports/ImportWizard.h"
#include "imports/ReceiptImport.h"

#include "coreui/FactoryRegistry.h"
#include "shell/ShellFactoryNames.h"

#include <QVariant>

namespace imports {

void RegisterImportWindows()
{
    // Receipt runs hand their rows to the receipt import.
    RegisterReceiptImport();
    // Modal; the main window keeps its idle-lock timers off while it runs.
    coreui::FactoryRegistry::add(QString::fromLatin1(shell::factory::ExcelImport),
                                 [](const QVariantMap &args, QWidget *parent) {
                                     ImportWizard wizard(args.value(QStringLiteral("kind")).toInt(), parent);
                                     wizard.exec();
                                     return QVariant();
                                 });
}

} // namespace imports
