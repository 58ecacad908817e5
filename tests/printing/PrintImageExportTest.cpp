// The print-image export dialog offscreen, its folder rules, and the
// registration that lets the ribbon open the template list.

#include "PrintingTestEnv.h"

#include "printing/PrintImageExportChoice.h"
#include "printing/PrintImageExportDialog.h"
#include "printing/PrintTemplateListDialog.h"
#include "printing/PrintingFactories.h"

#include "coreui/ClientData.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/FileDialogs.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "shell/ShellFactoryNames.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using namespace printing;
using namespace printingtest;

namespace {

// Checks the plain rules with no window or session: an empty result from ExportFolderProblem means
// the folder is acceptable, any other text is the message shown to the user.
TEST(PrintImageExportChoice, FolderRules)
{
    EXPECT_EQ(ExportFormatNames(), QStringList({"JPG", "PDF", "PNG", "BMP", "GIF", "TIF", "XLS", "XLSX"}));
    EXPECT_EQ(DefaultExportFolder(QStringLiteral("/opt/app")), QStringLiteral("/opt/app/导出打印图片/"));
    EXPECT_EQ(ExportFolderProblem(QString()), QStringLiteral("导出路径不能为空，请重新选择！"));
    // The limit is inclusive: 500 characters pass and 501 are refused.
    EXPECT_EQ(ExportFolderProblem(QString(500, QLatin1Char('a'))), QString());
    EXPECT_EQ(ExportFolderProblem(QString(501, QLatin1Char('a'))), QStringLiteral("导出路径太长，请重新选择！"));
    // A separator is added only where none is there, so applying the rule twice gives the same
    // folder as applying it once.
    EXPECT_EQ(WithTrailingSeparator(QStringLiteral("/tmp/x")), QStringLiteral("/tmp/x/"));
    EXPECT_EQ(WithTrailingSeparator(QStringLiteral("/tmp/x/")), QStringLiteral("/tmp/x/"));
}

class PrintImageExport : public ::testing::Test
{
protected:
    // Each call makes a new dialog in place of the former one and returns once its style list has
    // been loaded, so a test may open it again after changing the templates.
    void open() { ASSERT_TRUE(ShowAndWait(m_dialog, &PrintImageExportDialog::stylesLoaded)); }
    PrintEnv env;
    // Declared after env, so it is destroyed first, while the session, the folder and the server
    // still exist.
    std::unique_ptr<PrintImageExportDialog> m_dialog;
};

TEST_F(PrintImageExport, AConfirmedChoiceIsRecordedInTheSession)
{
    // One template of each kind, so that the second can be chosen later and differs from the
    // preselected first entry.
    env.addTemplate(QStringLiteral("y1.fr3"), 0, 2, QStringLiteral("有明细标准"));
    const PrintTemplate n = env.addTemplate(QStringLiteral("n1.fr3"), 1, 2, QStringLiteral("无明细标准"));
    env.session->ExportConfirmed = 1; // left over from an earlier export
    open();
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("导出打印图片"));
    // Opening alone clears the old confirmation; otherwise a dialog left without confirming would
    // still read as confirmed.
    EXPECT_EQ(env.session->ExportConfirmed, 0);
    ASSERT_EQ(m_dialog->styleBox()->count(), 2);
    EXPECT_EQ(m_dialog->styleBox()->currentIndex(), 0);
    EXPECT_EQ(m_dialog->formatBox()->currentText(), QStringLiteral("JPG"));
    const QString proposed = DefaultExportFolder(env.appDir.path());
    EXPECT_EQ(m_dialog->folderEdit()->text(), proposed);
    EXPECT_EQ(m_dialog->folderEdit()->cursorPosition(), proposed.size());
    EXPECT_TRUE(m_dialog->folderEdit()->isReadOnly());

    // A folder from the picker; one too long keeps the old one.
    coreui::ScopedMessageAnswer answers;
    // Answers the folder question without a native dialog and records its title. The answer ends
    // in "out" and the edit then shows "out/", so the dialog adds the separator itself.
    coreui::ScopedFolderAnswer picker(env.appDir.filePath(QStringLiteral("out")));
    m_dialog->folderButton()->click();
    EXPECT_EQ(picker.titles(), QStringList({QStringLiteral("请选择导出路径：")}));
    const QString chosen = env.appDir.filePath(QStringLiteral("out/"));
    EXPECT_EQ(m_dialog->folderEdit()->text(), chosen);
    // The slash and 500 letters make 501 characters, one over the limit.
    picker.setAnswer(QStringLiteral("/") + QString(500, QLatin1Char('d')));
    m_dialog->folderButton()->click();
    // An empty answer is refused with its own message, and like the long one it leaves the chosen
    // folder in place.
    picker.setAnswer(QString());
    m_dialog->folderButton()->click();
    EXPECT_EQ(answers.texts(), QStringList({QStringLiteral("导出路径太长，请重新选择！"),
                                            QStringLiteral("导出路径不能为空，请重新选择！")}));
    EXPECT_EQ(m_dialog->folderEdit()->text(), chosen);

    // Looked up by record id rather than by position, so the test does not depend on the order of
    // the list.
    const int index = m_dialog->styleBox()->findData(n.recId);
    ASSERT_GE(index, 0);
    m_dialog->styleBox()->setCurrentIndex(index);
    m_dialog->formatBox()->setCurrentText(QStringLiteral("TIF"));
    m_dialog->confirmButton()->click();
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_EQ(env.session->ExportConfirmed, 1);
    EXPECT_EQ(env.session->ExportStyleRecId, n.recId);
    // The format is recorded as its position in ExportFormatNames, counted from 0: JPG 0, PDF 1,
    // PNG 2, BMP 3, GIF 4, TIF 5.
    EXPECT_EQ(env.session->ExportFormatIndex, 5);
    EXPECT_EQ(env.session->ExportFolder, chosen);
}

TEST_F(PrintImageExport, WithoutTemplatesOrOnExitNothingIsConfirmed)
{
    // No template was added, so there is no style to confirm: the confirm button closes the dialog
    // as rejected.
    open();
    EXPECT_EQ(m_dialog->styleBox()->count(), 0);
    m_dialog->confirmButton()->click();
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
    EXPECT_EQ(env.session->ExportConfirmed, 0);

    // With a style present, confirming would be possible, so the 0 below comes from leaving by the
    // exit button.
    env.addTemplate(QStringLiteral("y1.fr3"), 0, 2);
    open();
    m_dialog->exitButton()->click();
    EXPECT_EQ(env.session->ExportConfirmed, 0);
}

TEST(PrintingCommands, TheRegisteredFactoriesOpenTheTemplateListAndTheExportChoice)
{
    PrintEnv env;
    RegisterPrinting();
    const QString name = QString::fromLatin1(shell::factory::PrintTemplates);
    ASSERT_TRUE(coreui::FactoryRegistry::has(name));
    QString title;
    // The call to invoke below returns only after the modal dialog has closed. The timer is
    // therefore set beforehand and fires inside the dialog's own event loop. The title is copied
    // there, while the dialog is still open.
    QTimer::singleShot(0, [&]() {
        auto *list = qobject_cast<PrintTemplateListDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(list, nullptr);
        title = list->windowTitle();
        // Its list is read in a worker: closed only once that is done.
        coreui::WaitForWorkers(30000);
        list->reject();
    });
    coreui::FactoryRegistry::invoke(name, {}, nullptr);
    coreui::WaitForWorkers(30000);
    EXPECT_EQ(title, QStringLiteral("打印配置"));

    // The bill query's export asks through the registry too.
    env.addTemplate(QStringLiteral("y1.fr3"), 0, 2);
    const QString exportChoice = QString::fromLatin1(coreui::factory::PrintImageExport);
    ASSERT_TRUE(coreui::FactoryRegistry::has(exportChoice));
    QTimer::singleShot(0, [&]() {
        auto *dialog = qobject_cast<PrintImageExportDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The styles must have arrived before the click: confirming an empty list would reject the
        // dialog, as the test above shows.
        coreui::WaitForWorkers(30000);
        dialog->confirmButton()->click();
    });
    EXPECT_EQ(coreui::FactoryRegistry::invoke(exportChoice, {}, nullptr), QVariant(true));
    EXPECT_EQ(env.session->ExportConfirmed, 1);
    // No folder was picked, so the proposed default is what gets recorded.
    EXPECT_EQ(env.session->ExportFolder, DefaultExportFolder(env.appDir.path()));
    // The registry is shared by the whole process; the names are taken out again so that later
    // tests do not find these factories.
    for (const char *registered : {shell::factory::PrintTemplates, coreui::factory::BillPrint,
                                   coreui::factory::PrintTemplateSync, coreui::factory::PrintImageExport})
        coreui::FactoryRegistry::remove(QString::fromLatin1(registered));
}

// The path is kept while it is free. Otherwise a number from 2 upwards goes before the extension,
// and the first unused one wins: with the plain name and (2) taken, the result is (3).
TEST(ExportFiles, AnExportNeverReplacesAFile)
{
    testsupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("1_1_SK001.pdf"));
    EXPECT_EQ(coreui::ClientData::FreeFilePath(path), path);
    dir.write(QStringLiteral("1_1_SK001.pdf"), "old");
    EXPECT_EQ(coreui::ClientData::FreeFilePath(path), dir.filePath(QStringLiteral("1_1_SK001 (2).pdf")));
    dir.write(QStringLiteral("1_1_SK001 (2).pdf"), "old");
    EXPECT_EQ(coreui::ClientData::FreeFilePath(path), dir.filePath(QStringLiteral("1_1_SK001 (3).pdf")));
}

} // namespace
