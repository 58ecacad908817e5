#pragma once

#include <QString>
#include <QStringList>

// The sample workbooks the import wizard opens with "查看导入模板": one row of
// column headings that the wizard's auto-match maps to every field of the kind.
namespace imports {

struct ImportTemplate
{
    QString fileName; // relative to the program folder ("Template/...xls")
    QStringList sheetNames;
    QList<int> kinds; // the kind whose headings each sheet carries
};

// The sample workbook of a kind, relative to the program folder; kinds 0
// and 1, and 3 and 4, share theirs.
QString SampleWorkbookName(int kind);

// The three sample workbooks: products, customers, and receipts (a sheet for
// each receipt kind).
QList<ImportTemplate> ImportTemplates();

// The headings of a kind's sample sheet: its field captions as the wizard
// shows them, so auto-match maps every field. (Items of kind 4 are named
// after their column: the operator renames those headings and maps them.)
QStringList TemplateHeadings(int kind);

// Writes every sample workbook below `folder` (making "Template/"); false with
// *error on the first failure.
bool WriteImportTemplates(const QString &folder, QString *error = nullptr);

} // namespace imports
