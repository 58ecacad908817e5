/*
 * Opens the system settings dialog on a scripted server that holds one switch and three bill
 * numbering rules. It checks the two load requests, the example text worked out for each rule,
 * that filling in those examples leaves the rule table unchanged, and that header sections are
 * wide enough for their captions. The two loads have separate signals and may finish in either
 * order, so both are awaited before anything is read.
 */
#include "Shell2TestEnv.h"
#include "shell/SystemSettingsDialog.h"

#include "coreui/ConfiguredGrid.h"
#include "coreui/ConfiguredGridModel.h"
#include "coreui/MessageBoxes.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>

using namespace shell;
using namespace shell2test;
using K = core::FieldKind;

namespace {

// A single row with typeflag 0, the value the switch request filters on.
std::string Switches()
{
    return Payload({Field("accountsetid", K::Int32), Field("cfgkey", K::WideText, 50), Field("cfgvalues", K::WideText, 50),
                    Field("name", K::WideText, 50), Field("remark", K::WideText, 100), Field("typeflag", K::Int32)},
                   {{1, QStringLiteral("amtminus"), QStringLiteral("0"), QStringLiteral("允许负数"),
                     QStringLiteral("1---是   0---否"), 0}});
}

// Rules as the server keeps them: the example column is empty.
std::string Rules()
{
    // Three rules picked for their differences: a full date with a separator, a year with an empty
    // separator, and a numbering kind that isn't known. The last value of each row is the example,
    // left empty so that any text seen later must have come from the dialog.
    return Payload({Field("billconfigid", K::Int32), Field("billtype", K::WideText, 50), Field("billmark", K::WideText, 10),
                    Field("codetype", K::WideText, 10), Field("separator", K::WideText, 2), Field("startno", K::WideText, 10),
                    Field("dateseparator", K::Boolean), Field("notype", K::Boolean), Field("departmentlimit", K::Boolean),
                    Field("example", K::WideText, 50)},
                   {{1, QStringLiteral("收款收据"), QStringLiteral("SK"), QStringLiteral("年月日"), QStringLiteral("-"),
                     QStringLiteral("0001"), false, false, false, QString()},
                    {2, QStringLiteral("批量收据"), QStringLiteral("PL"), QStringLiteral("年"), QString(),
                     QStringLiteral("001"), true, false, false, QString()},
                    {3, QStringLiteral("其它"), QStringLiteral("QT"), QStringLiteral("乱写"), QStringLiteral("."),
                     QStringLiteral("01"), false, false, false, QString()}});
}

} // namespace

// The two loads send their exact bodies; every numbering rule shows its
// example from the start without counting as an edit; every caption reads whole.
TEST(SystemSettingsDialogTest, ExamplesFromTheStartAndCaptionsReadWhole)
{
    ServerEnv env;
    // Both loads use the same command, so the table name inside the body decides which payload and
    // row count go back. Anything that doesn't name xt_billconfig gets the switches.
    env.answer("AA_GetPackData", [](const testsupport::RecordedRequest &request) {
        const bool rules = request.Body.find("xt_billconfig") != std::string::npos;
        return testsupport::ScriptedReply::Envelope({{"datacontent", rules ? Rules() : Switches()}, {"datapage", 1}, {"datacount", rules ? 3 : 1}});
    });
    SystemSettingsDialog dialog;
    // Both spies exist before show(), so neither signal can be missed, whichever load ends first.
    QSignalSpy switchesLoaded(&dialog, &SystemSettingsDialog::switchesLoaded);
    QSignalSpy rulesLoaded(&dialog, &SystemSettingsDialog::rulesLoaded);
    dialog.show();
    ASSERT_TRUE(WaitFor(switchesLoaded));
    ASSERT_TRUE(WaitFor(rulesLoaded));

    auto bodies = env.bodiesOf("AA_GetPackData");
    std::sort(bodies.begin(), bodies.end()); // the two loads run at once
    // After sorting, xt_accountset comes before xt_billconfig, because the two bodies are equal up
    // to the table name and "a" sorts before "b". The switch load filters on typeflag=0; the rule
    // load sends an empty condition.
    EXPECT_EQ(bodies, (std::vector<std::string>{
                          "{\"loginflag\":\"0\",\"accountid\":3,\"opid\":7,\"flag\":0,\"tablename\":\"xt_accountset\","
                          "\"fldname\":\"*\",\"sort\":\"remark asc,cfgkey asc\",\"curpage\":1,\"condition\":\"typeflag=0\"}",
                          "{\"loginflag\":\"0\",\"accountid\":3,\"opid\":7,\"flag\":0,\"tablename\":\"xt_billconfig\","
                          "\"fldname\":\"*\",\"sort\":\"billconfigid asc\",\"curpage\":1,\"condition\":\"\"}"}));

    // The dialog builds its examples from the current date, so the expected texts are made from
    // the clock too.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    const QString year = QDate::currentDate().toString(QStringLiteral("yyyy"));
    const coreui::ConfiguredGridModel *model = dialog.ruleGrid()->model();
    const int example = model->columnOfField(QStringLiteral("example"));
    ASSERT_GE(example, 0);
    ASSERT_EQ(model->rowCount(), 3);
    // Mark, date and start number are joined by "-". The date stays in one piece because
    // dateseparator is false in this rule.
    EXPECT_EQ(model->displayText(0, example), QStringLiteral("SK-") + today + QStringLiteral("-0001"));
    // dateseparator is true here, but the separator is empty and the numbering uses the year
    // alone, so PL, the four-digit year and 001 simply follow one another.
    EXPECT_EQ(model->displayText(1, example), QStringLiteral("PL") + year + QStringLiteral("001"));
    EXPECT_EQ(model->displayText(2, example), QStringLiteral("QT.01")); // an unknown numbering is "自定义"
    // The example column was filled in after loading; if that counted as a change, an untouched
    // dialog would seem to have something to save.
    EXPECT_FALSE(dialog.rules()->hasChanges());

    for (coreui::ConfiguredGrid *grid : {dialog.switchGrid(), dialog.ruleGrid()}) {
        QHeaderView *header = grid->view()->horizontalHeader();
        for (int i = 0; i < grid->columns().size(); ++i) {
            const QString caption = grid->columns().at(i).caption;
            // Measured with the header's own font, so the check follows the font of the machine it
            // runs on.
            EXPECT_GE(header->sectionSize(i), QFontMetrics(header->font()).horizontalAdvance(caption))
                << caption.toStdString();
            // The configured width is a lower limit: a section may grow to fit its caption but may
            // not become narrower than its setting.
            EXPECT_GE(header->sectionSize(i), grid->columns().at(i).width) << caption.toStdString();
        }
    }
}
