/*
 * Maps each import kind to its sample workbook and writes those workbooks to disk. ImportTemplates
 * is the table that ties a file to its sheets and their kinds; WriteImportTemplates walks it, asks
 * TemplateHeadings for each sheet's captions, and saves one finished workbook before it starts the
 * next.
 */
#include "imports/ImportTemplates.h"

#include "imports/ImportMapping.h"

#include "core/XlsWriter.h"

#include <QDir>
#include <QFileInfo>

namespace imports {

QString SampleWorkbookName(int kind)
{
    switch (kind) {
    case ProductsKind:
    case ProductsKind1:
        return QStringLiteral("Template/产品资料导入模板.xls");
    case CustomersKind:
        return QStringLiteral("Template/客户资料导入模板.xls");
    case ReceiptsWithProductsKind:
    case ReceiptsWithItemsKind:
        return QStringLiteral("Template/收据资料导入模板1-1.xls");
    default:
        // An unknown kind has no sample workbook and gives a null string.
        return QString();
    }
}

QList<ImportTemplate> ImportTemplates()
{
    return {
        {SampleWorkbookName(ProductsKind), {QStringLiteral("产品资料")}, {ProductsKind}},
        {SampleWorkbookName(CustomersKind), {QStringLiteral("客户资料")}, {CustomersKind}},
        {SampleWorkbookName(ReceiptsWithProductsKind),
         {QStringLiteral("收据资料1"), QStringLiteral("收据资料2")},
         {ReceiptsWithProductsKind, ReceiptsWithItemsKind}},
    };
}

QStringList TemplateHeadings(int kind)
{
    return MappingCaptions(kind);
}

bool WriteImportTemplates(const QString &folder, QString *error)
{
    for (const ImportTemplate &t : ImportTemplates()) {
        core::XlsWriter writer;
        // sheetNames and kinds are parallel lists, so a table entry needs equally many of both: in
        // the receipts file, s = 1 gives the second sheet the headings of ReceiptsWithItemsKind.
        for (int s = 0; s < t.sheetNames.size(); ++s) {
            const int sheet = writer.addSheet(t.sheetNames.at(s));
            const QStringList headings = TemplateHeadings(t.kinds.at(s));
            for (int c = 0; c < headings.size(); ++c)
                writer.writeText(sheet, 0, c, headings.at(c));
        }
        const QString path = QDir(folder).filePath(t.fileName);
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            if (error)
                *error = QStringLiteral("cannot make the folder of ") + path;
            return false;
        }
        if (!writer.save(path, error))
            return false;
    }
    return true;
}

} // namespace imports
