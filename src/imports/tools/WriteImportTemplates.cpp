// Build step: writes the import wizard's sample workbooks into the program
// folder given as the only argument.

#include "imports/ImportTemplates.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: write-import-templates <program folder>\n";
        return 2;
    }
    QString error;
    if (!imports::WriteImportTemplates(args.at(1), &error)) {
        QTextStream(stderr) << "write-import-templates: " << error << '\n';
        return 1;
    }
    return 0;
}
