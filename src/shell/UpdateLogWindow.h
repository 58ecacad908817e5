#pragma once

#include <QWidget>

class QTextBrowser;

namespace shell {

// "升级日志": the release history shipped with the program, headings marked.
class UpdateLogWindow : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateLogWindow(QWidget *owner = nullptr);
    QTextBrowser *historyText() const { return m_text; }
    // AppDir/JQ_updatelog<version>.txt
    static QString HistoryPath();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QTextBrowser *m_text;
    bool m_marked = false;
};

} // namespace shell
