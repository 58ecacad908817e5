#pragma once

#include "FunctionLibrary.h"
#include "PreparedReport.h"
#include "ReportDataSet.h"
#include "ReportTemplate.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

namespace report {

// The report: a loaded template, the data sets it reads, the functions it may
// call, and the pages it prepared. One report is used by one thread at a time;
// preparing and exporting need no screen and may run in a worker.
class Report
{
public:
    // The number of data sets templates name "frxDBDataset1" to "frxDBDataset5".
    static constexpr int DataSetCount = 5;
    static QString dataSetName(int index) { return QStringLiteral("frxDBDataset%1").arg(index + 1); }

    Report();

    // Loads a template file; on failure the report keeps its previous template.
    bool loadFromFile(const QString &path, QString *error);
    bool setTemplate(const ReportTemplate &t, QString *error);
    const ReportTemplate &reportTemplate() const { return m_template; }
    QString fileName() const { return m_fileName; }

    // The data set a template names "frxDBDataset<index+1>"; null = closed.
    void setDataSet(int index, const ReportDataSet *dataSet);
    // Any other name the template uses.
    void setDataSet(const QString &name, const ReportDataSet *dataSet);
    const ReportDataSet *dataSet(const QString &name) const;
    QStringList dataSetNames() const;

    FunctionLibrary &functions() { return m_functions; }
    const FunctionLibrary &functions() const { return m_functions; }
    void addFunction(const FunctionInfo &info) { m_functions.addFunction(info); }

    // An object of the loaded template by name (ignoring case), to change before preparing.
    ReportObject *findObject(const QString &name);
    // Shows the object and sets its text as plain text (no [expressions]);
    // false when the template has no such object.
    bool setObjectText(const QString &name, const QString &text);

    // Lays the template out over the data. Without `append` earlier pages are
    // dropped; with it the new pages follow them (merged printing). Page and
    // TotalPages count the pages of this one run.
    bool prepare(bool append = false, QString *error = nullptr);
    const PreparedReport &prepared() const { return m_prepared; }
    PreparedReport &prepared() { return m_prepared; }
    void clearPrepared() { m_prepared.clear(); }

    // Date and Time as templates see them; the current time unless set.
    void setNow(const QDateTime &now) { m_now = now; }
    QDateTime now() const { return m_now.isValid() ? m_now : QDateTime::currentDateTime(); }

    // Problems found while preparing (unknown fields, bad barcodes, ...).
    QStringList warnings() const { return m_warnings; }

private:
    friend class LayoutEngine;
    ReportTemplate m_template;
    QString m_fileName;
    QHash<QString, const ReportDataSet *> m_dataSets; // by lower-case name
    QStringList m_dataSetOrder;
    FunctionLibrary m_functions;
    PreparedReport m_prepared;
    QDateTime m_now;
    QStringList m_warnings;
};

// Checks every expression of a template against the functions of a report:
// the designer and loading use it to refuse a template that would not print.
bool ValidateExpressions(const ReportTemplate &t, const FunctionLibrary &functions, QString *error);

} // namespace report
