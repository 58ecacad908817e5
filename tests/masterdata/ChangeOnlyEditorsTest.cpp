// The customer and product editors on records whose every column is filled,
// against the reference server behind a recording relay: one field changed at
// a time, and the update carries that field alone.
#ifdef RECEIPT_MASTERDATA_WITH_SERVER

#include "support/ChangeOnlyTable.h"
#include "support/InProcessServer.h"

#include "coreui/NumberBox.h"
#include "coreui/PickBox.h"
#include "masterdata/CustomerEditor.h"
#include "masterdata/ProductEditor.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <memory>

using testsupport::FieldChange;

namespace
{

// Fills a record on the server and then edits it one field at a time, expecting each update to
// name that field and no other. Both tests build two lists in step: filled, the assignments the
// row starts with, and table, pairing an edit with the assignment it should send. FillRow must
// come before the check on the edits, because a value counts as changed only against what the row
// already holds. The edits share one editor pointer by reference, still empty while the lists are
// built. The stamp columns named here are passed to the check apart from the expected assignment.
const QStringList kStampColumns = {QStringLiteral("updatetime"), QStringLiteral("updateop")};

// Each text column filled with its name in capitals and a 1 ("NAME1"); a
// change types the 2 ("NAME2") into the column's box, or the remark.
template <typename Editor>
void AddTextRows(QList<FieldChange> &table, QStringList &filled, std::unique_ptr<Editor> &editor,
                 const QStringList &columns, const std::function<QLineEdit *(Editor &, const QString &)> &boxOf)
{
    // For e_mail the row starts with e_mail='E_MAIL1', the edit types E_MAIL2 and the update
    // should read e_mail='E_MAIL2'. The values differ between columns, so text that lands in the
    // wrong one shows up.
    for (const QString &column : columns) {
        filled << column + QStringLiteral("='") + column.toUpper() + QStringLiteral("1'");
        const QString typed = column.toUpper() + QStringLiteral("2");
        // The column, the typed text and boxOf are copied because they end with the loop or the
        // call, before the edit runs. The editor is held by reference, as its pointer is null now
        // and is filled later; the caller's pointer must therefore outlive the table.
        table.append({[&editor, boxOf, column, typed] {
                          // The remark is a multi-line box and no QLineEdit, so boxOf cannot
                          // return it and it is dealt with first.
                          if (column == QLatin1String("remark")) {
                              editor->remarkEdit()->setPlainText(typed);
                          } else if (QLineEdit *box = boxOf(*editor, column)) {
                              box->setText(typed);
                          } else {
                              // A column without a box is a non-fatal failure, so the null pointer
                              // is not used and the other rows still run.
                              ADD_FAILURE() << "no box for " << column.toStdString();
                          }
                      },
                      column + QStringLiteral("='") + typed + QLatin1Char('\'')});
    }
}

} // namespace

TEST(ChangeOnlyEditors, CustomerEditorSendsOnlyTheChangedField)
{
    // Declared first, so it is destroyed last: the editor and the relay go before the server they
    // work with.
    testsupport::InProcessServer server;
    ASSERT_TRUE(server.started());
    testsupport::SessionRelay relayed;
    const QString key = QStringLiteral("companyid=1");
    std::unique_ptr<masterdata::CustomerEditor> editor;
    QList<FieldChange> table;
    QStringList filled;
    // Naming the editor type leaves nothing to deduce, which lets the lambda convert to the
    // std::function parameter.
    AddTextRows<masterdata::CustomerEditor>(
        table, filled, editor,
        {QStringLiteral("name"), QStringLiteral("namecode"), QStringLiteral("tablecode"), QStringLiteral("phone"),
         QStringLiteral("linkman"), QStringLiteral("wxcode"), QStringLiteral("zip"), QStringLiteral("adr"),
         QStringLiteral("url"), QStringLiteral("e_mail"), QStringLiteral("qq"), QStringLiteral("fax"),
         QStringLiteral("taxno"), QStringLiteral("bankno"), QStringLiteral("bank"), QStringLiteral("remark")},
        [](masterdata::CustomerEditor &e, const QString &column) { return e.box(column); });
    // The number columns are written without quotes, and they start at 1 and 0 so that the edits
    // to 2 and 1 below are real changes.
    filled << QStringLiteral("companytypeid=1") << QStringLiteral("useflag=0");
    // The box takes an id and a name, but only the id is expected in the update.
    table.append({[&editor] { editor->category()->set(2, QStringLiteral("其他")); }, QStringLiteral("companytypeid=2")});
    table.append({[&editor] { editor->stoppedBox()->setChecked(true); }, QStringLiteral("useflag=1")});
    // Takes filled as it stands, so each starting value has to be in the list by now.
    testsupport::FillRow(QStringLiteral("aa_company"), key, filled, QStringLiteral("v_aa_companylist"),
                         QStringLiteral("companyid"));

    testsupport::ExpectEachEditorChangeSentAlone(table, relayed, "AA_Update1", editor, QStringLiteral("v_aa_companylist a"),
                                                 key, QStringLiteral("companyid"), kStampColumns);
}

TEST(ChangeOnlyEditors, ProductEditorSendsOnlyTheChangedField)
{
    testsupport::InProcessServer server;
    ASSERT_TRUE(server.started());
    testsupport::SessionRelay relayed;
    const QString key = QStringLiteral("goodsid=1");
    std::unique_ptr<masterdata::ProductEditor> editor;
    QList<FieldChange> table;
    QStringList filled;
    // The dictionary names are typed into their drop-downs.
    const QStringList texts = {
        QStringLiteral("name"),       QStringLiteral("namecode"),   QStringLiteral("tablecode"), QStringLiteral("goodsmodal"),
        QStringLiteral("providerno"), QStringLiteral("texture_name"), QStringLiteral("parea_name"),
        QStringLiteral("unit_name"),  QStringLiteral("brand_name"), QStringLiteral("color_name"), QStringLiteral("pdays"),
        QStringLiteral("barcode"),    QStringLiteral("suserdef1"),  QStringLiteral("suserdef2"), QStringLiteral("suserdef3"),
        QStringLiteral("suserdef4"),  QStringLiteral("suserdef5"),  QStringLiteral("suserdef6"), QStringLiteral("remark")};
    // The return type is spelled out so that both kinds of box come back as a plain QLineEdit
    // pointer.
    AddTextRows<masterdata::ProductEditor>(table, filled, editor, texts,
                                           [](masterdata::ProductEditor &e, const QString &column) -> QLineEdit * {
                                               // The editor's own boxes are asked first and the
                                               // drop-downs second. A column found in neither gives
                                               // null, which AddTextRows reports.
                                               if (QLineEdit *box = e.box(column))
                                                   return box;
                                               return e.dictionaryBox(column);
                                           });
    // The price is a bare number here, while pdays goes through the text list and starts as the
    // quoted 'PDAYS1'.
    filled << QStringLiteral("goodstypeid=1") << QStringLiteral("price=12.5") << QStringLiteral("useflag=0");
    table.append({[&editor] { editor->category()->set(2, QStringLiteral("其他")); }, QStringLiteral("goodstypeid=2")});
    // Typed as text but expected without quotes. Two decimals are used, so a price rounded to one,
    // 13.8, would not match.
    table.append({[&editor] { editor->priceBox()->setText(QStringLiteral("13.75")); }, QStringLiteral("price=13.75")});
    table.append({[&editor] { editor->stoppedBox()->setChecked(true); }, QStringLiteral("useflag=1")});
    testsupport::FillRow(QStringLiteral("aa_goods"), key, filled, QStringLiteral("v_aa_goodslist"),
                         QStringLiteral("goodsid"));

    testsupport::ExpectEachEditorChangeSentAlone(table, relayed, "AA_Update1", editor, QStringLiteral("v_aa_goodslist a"),
                                                 key, QStringLiteral("goodsid"), kStampColumns);
}

#endif
