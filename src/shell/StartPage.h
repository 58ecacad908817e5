#pragma once

#include "StartPageBuilder.h"

#include <QWidget>
#include <atomic>
#include <functional>

class QTextBrowser;
class QUrl;

namespace coreui {
class ActivityIndicator;
}

namespace shell {

// The start page "导航窗口": shortcuts, current announcements and reminders,
// built from the template in the program folder's Navigator folder. A click
// runs the same command as the ribbon; the page never navigates away.
class StartPage : public QWidget
{
    Q_OBJECT
public:
    explicit StartPage(QWidget *owner = nullptr);
    ~StartPage() override;

    // Runs a main-window command by its button name. Without one the page
    // triggers the QAction of that object name in the program's windows.
    using CommandHandler = std::function<void(const QString &command)>;
    static void setCommandHandler(CommandHandler handler);

    QTextBrowser *browser() const { return m_browser; }
    coreui::ActivityIndicator *busyIndicator() const { return m_indicator; }
    int OutdatedTemplateCount() const { return m_outdatedCount.load(); }
    // The page file: AppDir/Navigator/index.html.
    static QString PagePath();
    static QString TemplatePath();

    void StartWelcomeLoad();
    // Reads the page's figures again once it has been shown (after a change of
    // account set, server or operator, and after a receipt was saved).
    void reloadPage();
    // What a click on a link named `name` does.
    void dispatchLink(const QString &name);

Q_SIGNALS:
    // The page was built and shown (also in tests, to wait for the load).
    void pageLoaded();
    void loadFinished();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void ShowLoadIndicator(bool on);
    void BuildWelcomePage(const WelcomePageData &data);
    void StartTemplateSync();
    void onAnchorClicked(const QUrl &link);

    QTextBrowser *m_browser;
    coreui::ActivityIndicator *m_indicator;
    std::atomic<int> m_outdatedCount = 0;
    // The server's template rows of the last count, as a payload for the sync.
    QByteArray m_serverTemplates;
    bool m_loadStarted = false;
    // Only the latest of overlapping loads builds the page.
    int m_loadGeneration = 0;
};

} // namespace shell
