// The editors behind the pick lists' add buttons, through the registry of
// factories, against the reference server.
#ifdef RECEIPT_MASTERDATA_WITH_SERVER

#include "support/InProcessServer.h"

#include "coreui/CodeNamePickList.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "coreui/NamePickList.h"
#include "coreui/PickBox.h"
#include "masterdata/CustomerEditor.h"
#include "masterdata/DictionaryEntryEditor.h"
#include "masterdata/MasterDataWindows.h"
#include "shell/ShellFactoryNames.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{
// Types a name into the modal editor that opens and saves it with "保存退出".
template <typename Editor> void SaveWhenShown(QString *startName, const std::function<QLineEdit *(Editor *)> &name)
{
    // Call this before the editor is opened. The timer is only queued here and fires inside the
    // modal editor's own event loop, while the opening call is still waiting. The captures are
    // copies because this function has returned by then; the string behind startName must outlive
    // the editor.
    QTimer::singleShot(0, [=]() {
        auto *editor = qobject_cast<Editor *>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isReady(); }, 20000));
        *startName = name(editor)->text();
        // The saved name is the starting one plus one character, for example 箱 becomes 箱子. The
        // caller can so check both the name the editor opened with and the name that was saved.
        name(editor)->setText(*startName + QStringLiteral("子"));
        // The spy has to exist before the click. The wait looks at what it has collected, so a
        // signal sent during the click counts too.
        QSignalSpy saved(editor, &coreui::RecordEditor::saveFinished);
        editor->saveCloseButton()->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !saved.isEmpty(); }, 20000));
        // An editor that is still open, say after a refused save, has to be closed here, or the
        // call that opened it would not return.
        if (editor->isVisible())
            editor->reject();
    });
}
} // namespace

TEST(PickListEditors, AddButtonsOpenTheEditorsAndGetTheSavedRows)
{
    testsupport::InProcessServer server;
    masterdata::RegisterMasterDataWindows();
    using coreui::FactoryRegistry;
    // The registry is shared by the whole process. The same five names are taken out again at the
    // end of the test, so the two lists have to be kept alike.
    for (const char *name : {coreui::factory::DictionaryEditor, coreui::factory::CustomerEditor,
                             shell::factory::SystemDictionary, shell::factory::CustomerList,
                             shell::factory::ProductTemplates})
        EXPECT_TRUE(FactoryRegistry::has(QString::fromLatin1(name))) << name;

    QString start;
    // The editor type must be spelled out: it fixes the std::function parameter, to which the
    // generic lambda can then be converted.
    SaveWhenShown<masterdata::DictionaryEntryEditor>(&start, [](auto *e) { return e->nameEdit(); });
    // This call returns once the editor has closed, with the saved rows as a list of maps. The 箱
    // given as initialName is what the editor should start with.
    const QVariant units = FactoryRegistry::invoke(QString::fromLatin1(coreui::factory::DictionaryEditor),
                                                   {{QStringLiteral("mode"), 0},
                                                    {QStringLiteral("table"), QStringLiteral("aa_unit")},
                                                    {QStringLiteral("keyField"), QStringLiteral("unitid")},
                                                    {QStringLiteral("itemCaption"), QStringLiteral("单位")},
                                                    {QStringLiteral("listCaption"), QStringLiteral("计量单位")},
                                                    {QStringLiteral("initialName"), QStringLiteral("箱")}});
    EXPECT_EQ(start, QStringLiteral("箱"));
    // Stops the test here on an empty list, since first() below needs an element.
    ASSERT_EQ(units.toList().size(), 1);
    EXPECT_EQ(units.toList().first().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("箱子"));
    EXPECT_GT(units.toList().first().toMap().value(QStringLiteral("unitid")).toInt(), 0);

    SaveWhenShown<masterdata::CustomerEditor>(&start, [](auto *e) { return e->box(QStringLiteral("name")); });
    const QVariant customers = FactoryRegistry::invoke(QString::fromLatin1(coreui::factory::CustomerEditor),
                                                       {{QStringLiteral("mode"), 0},
                                                        {QStringLiteral("categoryId"), 0},
                                                        {QStringLiteral("categoryName"), QString()},
                                                        {QStringLiteral("initialName"), QStringLiteral("王")}});
    EXPECT_EQ(start, QStringLiteral("王"));
    ASSERT_EQ(customers.toList().size(), 1);
    const QVariantMap saved = customers.toList().first().toMap();
    EXPECT_EQ(saved.value(QStringLiteral("name")).toString(), QStringLiteral("王子"));
    // Only the name is typed, so this code is not one the test supplied. It is compared exactly,
    // and other starting data on the server may shift it.
    EXPECT_EQ(saved.value(QStringLiteral("tablecode")).toString(), QStringLiteral("KH00037"));
    // Background work has to end before the factories are removed and the server goes out of
    // scope.
    EXPECT_TRUE(coreui::WaitForWorkers());
    for (const char *name : {coreui::factory::DictionaryEditor, coreui::factory::CustomerEditor,
                             shell::factory::SystemDictionary, shell::factory::CustomerList,
                             shell::factory::ProductTemplates})
        FactoryRegistry::remove(QString::fromLatin1(name));
}

// "新增" inside an open pick list: the entry saved in the editor is the one
// the box gets, without a second pick.
TEST(PickListEditors, AnEntryAddedFromAPickListIsPicked)
{
    testsupport::InProcessServer server;
    masterdata::RegisterMasterDataWindows();
    QWidget window;
    window.show();

    coreui::PopupPanel customerPanel;
    auto *customers = new coreui::CodeNamePickList;
    customerPanel.setFrame(customers);
    coreui::PickBox customerBox(&window);
    customerBox.setPopupPanel(&customerPanel);
    QLineEdit linkman(&window), phone(&window), address(&window);
    // The list is prepared when the box asks for its popup, so this connection must be in place
    // before showPopup().
    QObject::connect(&customerBox, &coreui::PickBox::popupRequested, [&] {
        coreui::PrepareCodeNamePickList(customers, 0, nullptr, nullptr, QString(), &customerPanel, &customerBox,
                                        &linkman, &phone, &address, nullptr, QStringLiteral("aa_company"),
                                        QStringLiteral("companyid"), QStringLiteral("*"), QString());
    });
    customerBox.showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return customers->loadsRunning() == 0; }, 20000));
    // The count before the addition serves twice: as the base for one row more, and as the index
    // of the new last row.
    const int listed = customers->rows().rowCount();
    ASSERT_GT(listed, 0);
    QString start;
    // No name was searched for, so the starting text is not fixed by the test. The checks below
    // use whatever the editor showed, plus the added character.
    SaveWhenShown<masterdata::CustomerEditor>(&start, [](auto *e) { return e->box(QStringLiteral("name")); });
    // The click comes back after the editor has been saved and closed by the timer queued above.
    customers->addButton()->click();
    EXPECT_TRUE(coreui::WaitForWorkers());
    EXPECT_EQ(customers->rows().rowCount(), listed + 1);
    EXPECT_EQ(customerBox.text(), start + QStringLiteral("子"));
    const int newId = customers->rows().integer(listed, customers->rows().fieldIndex(u"companyid"));
    EXPECT_GT(newId, 0);
    // The box must carry the key of the new row as well as its text; a matching name alone would
    // not show which record was picked.
    EXPECT_EQ(customerBox.tag(), newId);

    // A new "收款方式" from the one-column list.
    coreui::PopupPanel namePanel;
    auto *names = new coreui::NamePickList;
    namePanel.setFrame(names);
    coreui::PickBox paymentBox(&window);
    paymentBox.setPopupPanel(&namePanel);
    QObject::connect(&paymentBox, &coreui::PickBox::popupRequested, [&] {
        coreui::PrepareNamePickList(names, 0, nullptr, nullptr, QString(), &namePanel, &paymentBox,
                                    QStringLiteral("aa_chargetype"), QStringLiteral("chargetypeid"),
                                    QStringLiteral("*"), QString());
    });
    paymentBox.showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return names->loadsRunning() == 0; }, 20000));
    // The text searched for is expected to become the starting name in the editor, which start
    // confirms below.
    names->searchEdit()->setText(QStringLiteral("支票"));
    // Changing the search text can start another load. It is waited for, so that the add button is
    // pressed on a settled list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return names->loadsRunning() == 0; }, 20000));
    SaveWhenShown<masterdata::DictionaryEntryEditor>(&start, [](auto *e) { return e->nameEdit(); });
    names->addButton()->click();
    EXPECT_TRUE(coreui::WaitForWorkers());
    EXPECT_EQ(start, QStringLiteral("支票"));
    // Text and tag are read from the box, not from the list, so they show that the new entry was
    // picked and not merely listed.
    EXPECT_EQ(paymentBox.text(), QStringLiteral("支票子"));
    EXPECT_GT(paymentBox.tag(), 0);

    // Leaves the shared registry without these factories, as the first test does.
    for (const char *name : {coreui::factory::DictionaryEditor, coreui::factory::CustomerEditor,
                             shell::factory::SystemDictionary, shell::factory::CustomerList,
                             shell::factory::ProductTemplates})
        coreui::FactoryRegistry::remove(QString::fromLatin1(name));
}

#endif
