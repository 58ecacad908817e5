/*
 * Binds factory names to lambdas that build the shell's windows or start its maintenance jobs, so
 * that callers reach them by name with a map of arguments. Child windows are created without a
 * parent and handed back to the caller, modal dialogs live on the stack and end with the lambda,
 * and the remaining entries forward work and return an invalid QVariant. An argument missing from
 * the map falls back to a default instead of failing.
 */
#include "ShellWindowFactories.h"

#include "GridColumnSettingsDialog.h"
#include "MySettingsDialog.h"
#include "OperationLogWindow.h"
#include "SystemSettingsDialog.h"
#include "SystemLogWindow.h"
#include "UpdateLogWindow.h"
#include "ChangePasswordDialog.h"
#include "MainWindow.h"
#include "UpdateWindow.h"
#include "ServerMaintenance.h"
#include "ShellFactoryNames.h"
#include "StartPage.h"
#include "core/ClientSession.h"
#include "coreui/FactoryRegistry.h"

namespace shell {

namespace {

QString Name(const char *name) { return QString::fromLatin1(name); }

// Drops the result of exec(), so the caller gets an invalid QVariant whether the dialog was
// accepted or cancelled.
template <typename Dialog> QVariant RunModal(Dialog &dialog)
{
    dialog.exec();
    return QVariant();
}

// The order of the keys is their priority, and a key that is present wins even if its value is
// empty. With billId 7 and id 9 in the map, the record id below becomes 7.
QVariant FirstOf(const QVariantMap &args, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const auto it = args.constFind(QString::fromLatin1(key));
        if (it != args.constEnd())
            return it.value();
    }
    return {};
}

} // namespace

void RegisterShellWindows()
{
    using coreui::FactoryRegistry;
    FactoryRegistry::add(Name(factory::StartPage), [](const QVariantMap &, QWidget *) {
        return QVariant::fromValue<QWidget *>(new StartPage(nullptr));
    });
    FactoryRegistry::add(Name(factory::UpdateLog), [](const QVariantMap &, QWidget *) {
        return QVariant::fromValue<QWidget *>(new UpdateLogWindow(nullptr));
    });
    FactoryRegistry::add(Name(factory::SystemLog), [](const QVariantMap &, QWidget *) {
        return QVariant::fromValue<QWidget *>(new SystemLogWindow(nullptr));
    });
    FactoryRegistry::add(Name(factory::SystemSettings), [](const QVariantMap &, QWidget *parent) {
        SystemSettingsDialog dialog(parent);
        dialog.exec();
        // The flag is read after exec() has returned and while the dialog still exists; the
        // variant holds its own copy.
        return QVariant(dialog.SavedFlag);
    });
    FactoryRegistry::add(Name(factory::MySettings), [](const QVariantMap &, QWidget *parent) {
        MySettingsDialog dialog(parent);
        return RunModal(dialog);
    });
    FactoryRegistry::add(Name(factory::PasswordChange), [](const QVariantMap &, QWidget *parent) {
        ChangePasswordDialog dialog(parent);
        return RunModal(dialog);
    });
    FactoryRegistry::add(Name(factory::UpdateVersion), [](const QVariantMap &args, QWidget *parent) {
        const int mode = args.value(QStringLiteral("mode"), 1).toInt();
        UpdateWindow dialog(mode, parent);
        return RunModal(dialog);
    });
    FactoryRegistry::add(Name(factory::ServerRefresh), [](const QVariantMap &args, QWidget *parent) {
        ServerMaintenance::StartServerRefresh(args.value(QStringLiteral("flag")).toInt(), parent);
        return QVariant();
    });
    FactoryRegistry::add(Name(factory::ServerBackup), [](const QVariantMap &, QWidget *parent) {
        ServerMaintenance::StartBackup(parent);
        return QVariant();
    });
    FactoryRegistry::add(Name(coreui::factory::GridColumnSettings), [](const QVariantMap &args, QWidget *parent) {
        GridColumnSettingsDialog dialog(parent);
        // Set before exec(), which does not return until the dialog is closed.
        dialog.GridName = args.value(QStringLiteral("gridName")).toString();
        dialog.exec();
        return QVariant(dialog.SavedFlag);
    });
    FactoryRegistry::add(Name(coreui::factory::OpenNewBillAndCopy), [](const QVariantMap &args, QWidget *) {
        // Without a main window the request is dropped quietly. A missing billKind is passed on as
        // 0.
        if (MainWindow *main = MainWindow::instance())
            main->OpenNewBillAndCopy(args.value(QStringLiteral("billKind")).toInt());
        return QVariant();
    });
    FactoryRegistry::add(Name(coreui::factory::OperationLog), [](const QVariantMap &args, QWidget *) {
        // Opened without an owner, as the operation log always is.
        OperationLogWindow dialog(nullptr);
        dialog.RecordId = FirstOf(args, {"recordId", "billId", "billid", "id"}).toLongLong();
        dialog.RecordKind = FirstOf(args, {"recordKind", "logFlag", "logflag", "kind"}).toInt();
        dialog.exec();
        return QVariant();
    });
}

} // namespace shell
