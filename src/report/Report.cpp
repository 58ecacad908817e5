/*
 * Keeps one template together with its data sets, functions and prepared pages. A loaded file goes
 * through setTemplate(), which checks the expressions first, so a refused template leaves the old
 * one in place. Data sets are held by pointer under lower-case names and are not deleted here.
 * prepare() hands the whole report to a LayoutEngine.
 */
#include "Report.h"

#include "AmountFunctions.h"
#include "LayoutEngine.h"

namespace report {

Report::Report()
{
    // Every report in this program prints receipts: the amount functions are always there.
    AddAmountFunctions(m_functions);
    // A null entry registers the name, so dataSetNames() lists it before any data arrives.
    for (int i = 0; i < DataSetCount; ++i) {
        m_dataSetOrder << dataSetName(i);
        m_dataSets.insert(dataSetName(i).toLower(), nullptr);
    }
}

bool Report::loadFromFile(const QString &path, QString *error)
{
    ReportTemplate t;
    if (!ReportTemplate::loadFile(path, &t, error))
        return false;
    if (!setTemplate(t, error))
        return false;
    // Set last, because setTemplate() clears the name.
    m_fileName = path;
    return true;
}

bool Report::setTemplate(const ReportTemplate &t, QString *error)
{
    if (!ValidateExpressions(t, m_functions, error))
        return false;
    m_template = t;
    m_fileName.clear();
    return true;
}

void Report::setDataSet(int index, const ReportDataSet *ds)
{
    setDataSet(dataSetName(index), ds);
}

void Report::setDataSet(const QString &name, const ReportDataSet *ds)
{
    const QString key = name.toLower();
    // Setting a known name again replaces the pointer and keeps its first spelling and place in
    // the order.
    if (!m_dataSets.contains(key))
        m_dataSetOrder << name;
    m_dataSets.insert(key, ds);
}

const ReportDataSet *Report::dataSet(const QString &name) const
{
    return m_dataSets.value(name.toLower(), nullptr);
}

QStringList Report::dataSetNames() const
{
    return m_dataSetOrder;
}

ReportObject *Report::findObject(const QString &name)
{
    return m_template.findObject(name);
}

bool Report::setObjectText(const QString &name, const QString &text)
{
    ReportObject *o = m_template.findObject(name);
    if (!o)
        return false;
    o->visible = true;
    o->text = text;
    o->allowExpressions = false;
    return true;
}

bool Report::prepare(bool append, QString *error)
{
    if (!append)
        m_prepared.clear();
    // When appending, the page setup becomes that of the latest template.
    m_prepared.page = m_template.page;
    m_warnings.clear();
    LayoutEngine engine(*this);
    return engine.run(error);
}

bool ValidateExpressions(const ReportTemplate &t, const FunctionLibrary &functions, QString *error)
{
    return LayoutEngine::validate(t, functions, error);
}

} // namespace report
