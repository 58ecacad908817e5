#pragma once

#include "coreui/FailedRecordsDialog.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>

// Closes the failed-records notice of a batch as soon as it shows and keeps
// its text, for as long as it lives.
class NoticeCatcher
{
public:
    NoticeCatcher()
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this]() {
            if (auto *d = qobject_cast<coreui::FailedRecordsDialog *>(QApplication::activeModalWidget())) {
                m_text = d->failureText()->toPlainText();
                d->reject();
            }
        });
        m_poll.start(5);
    }
    const QString &text() const { return m_text; }

private:
    QTimer m_poll;
    QString m_text;
};
