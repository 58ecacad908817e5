#pragma once
// A directory window (customers, products) opened on the reference server
// with the demo company, with the reads, rows and batches its tests share.
#ifdef RECEIPT_MASTERDATA_WITH_SERVER

#include "support/NoticeCatcher.h"
#include "shell/Shell2TestEnv.h"
#include "support/InProcessServer.h"

#include "core/MemTable.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/ConfiguredGridModel.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "coreui/PagedDirectory.h"
#include "coreui/RecordEditor.h"

#include <QItemSelectionModel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

template <typename Window> class DirectoryFixture : public ::testing::Test
{
protected:
    explicit DirectoryFixture(const char16_t *keyColumn) : m_key(keyColumn) {}

    void SetUp() override
    {
        ASSERT_TRUE(m_server.started());
        m_window = new Window;
        QSignalSpy loaded(m_window, &coreui::PagedDirectory::pageLoaded);
        QSignalSpy tree(m_window, &coreui::PagedDirectory::treeLoaded);
        m_window->show();
        ASSERT_TRUE(shell2test::WaitFor(loaded));
        ASSERT_TRUE(tree.count() > 0 || shell2test::WaitFor(tree));
    }
    void TearDown() override
    {
        delete m_window.data();
        coreui::WaitForWorkers();
    }

    // Runs a command that reads the list and waits for the read.
    template <typename F> void Read(F &&command)
    {
        QSignalSpy loaded(m_window, &coreui::PagedDirectory::pageLoaded);
        command();
        ASSERT_TRUE(shell2test::WaitFor(loaded));
    }
    // The table row of a record, -1 when the list does not show it.
    int RowOf(qint64 id)
    {
        core::MemTable &t = m_window->table();
        const int col = t.fieldIndex(m_key);
        for (int r = 0; r < t.rowCount(); ++r)
            if (t.integer(r, col) == id)
                return r;
        return -1;
    }
    int GridRowOf(qint64 id)
    {
        const int row = RowOf(id);
        return row < 0 ? -1 : m_window->grid()->model()->gridRow(row);
    }
    QList<qint64> Ids()
    {
        core::MemTable &t = m_window->table();
        QList<qint64> ids;
        const int col = t.fieldIndex(m_key);
        for (int r = 0; r < t.rowCount(); ++r)
            ids << t.integer(r, col);
        return ids;
    }
    QString TextOf(qint64 id, const char16_t *column)
    {
        const int r = RowOf(id);
        core::MemTable &t = m_window->table();
        return r < 0 ? QStringLiteral("<gone>") : t.text(r, t.fieldIndex(column));
    }
    // Checks exactly these records.
    void Select(const QList<qint64> &ids)
    {
        auto *view = m_window->grid()->view();
        view->clearSelection();
        for (qint64 id : ids)
            view->selectionModel()->select(m_window->grid()->model()->index(GridRowOf(id), 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Runs a batch command, answering its failed-records notice; the notice's text.
    QString RunBatch(const std::function<void()> &start)
    {
        NoticeCatcher notice;
        QSignalSpy finished(m_window, &coreui::PagedDirectory::batchFinished);
        start();
        EXPECT_TRUE(shell2test::WaitFor(finished));
        EXPECT_TRUE(coreui::WaitForWorkers());
        return notice.text();
    }

    // Clicks the category node with this caption and waits for the filtered read.
    void ClickCategory(const QString &caption)
    {
        QTreeWidget *tree = m_window->categoryTree();
        tree->expandAll();
        QTreeWidgetItem *node = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive).value(0);
        ASSERT_NE(node, nullptr);
        tree->setCurrentItem(node);
        Read([&] { Q_EMIT tree->itemClicked(node, 0); });
    }
    // Clicks a command button that opens the record editor; once the record
    // is shown, `fill` types into the editor, which is then saved and closed.
    // The messages shown on the way.
    template <typename Editor> QStringList EditAndSave(QPushButton *button, const std::function<void(Editor &)> &fill)
    {
        const QMetaObject::Connection opening =
            QObject::connect(m_window, &Window::editorOpening, m_window, [&](QDialog *dialog) {
                auto *editor = static_cast<Editor *>(dialog);
                QTimer::singleShot(0, editor, [&, editor]() {
                    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isReady(); }, 20000));
                    fill(*editor);
                    QSignalSpy saved(editor, &coreui::RecordEditor::saveFinished);
                    editor->saveCloseButton()->click();
                    shell2test::WaitFor(saved);
                    if (editor->isVisible())
                        editor->reject();
                });
            });
        coreui::ScopedMessageAnswer answers;
        button->click();
        QObject::disconnect(opening);
        return answers.texts();
    }

    testsupport::InProcessServer m_server;
    QPointer<Window> m_window;

private:
    const char16_t *m_key;
};

#endif
