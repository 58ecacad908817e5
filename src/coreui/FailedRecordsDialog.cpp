/*
 * Shows a batch's failure text in a fixed-size modal window. The constructor places each control
 * by pixel coordinates, without a layout; ShowFailedRecords fills the read-only text box and
 * blocks in exec() until the operator closes the notice.
 */
#include "coreui/FailedRecordsDialog.h"

#include "coreui/WindowHelpers.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace coreui
{

FailedRecordsDialog::FailedRecordsDialog(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("failedRecordsDialog"));
    setWindowTitle(QStringLiteral("提示"));
    SetFixedDialogFrame(this);
    setFixedSize(444, 288);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);

    auto *intro = new QLabel(QStringLiteral("以下为"), this);
    intro->setObjectName(QStringLiteral("introLabel"));
    intro->move(10, 10);
    auto *failedWord = new QLabel(QStringLiteral("失败"), this);
    failedWord->setObjectName(QStringLiteral("failedLabel"));
    QFont bold = f;
    bold.setBold(true);
    failedWord->setFont(bold);
    QPalette red = failedWord->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    failedWord->setPalette(red);
    auto *recordsWord = new QLabel(QStringLiteral("的记录："), this);
    recordsWord->setObjectName(QStringLiteral("recordsLabel"));
    // Read as one sentence: the three labels follow each other on one line.
    intro->adjustSize();
    // Measured only now that the bold font is set, since the width depends on it. Each label
    // starts where the one before ends: with an intro 36 pixels wide, the red word goes to x = 10
    // + 36 = 46.
    failedWord->adjustSize();
    recordsWord->adjustSize();
    failedWord->move(intro->x() + intro->width(), 10);
    recordsWord->move(failedWord->x() + failedWord->width(), 10);

    m_failureText = new QPlainTextEdit(this);
    m_failureText->setObjectName(QStringLiteral("failureText"));
    m_failureText->setReadOnly(true);
    m_failureText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Ends at x = 10 + 425 = 435, as the button below does (335 + 100), leaving 9 of the 444
    // pixels at the right.
    m_failureText->setGeometry(10, 32, 425, 201);

    m_closeButton = new QPushButton(QStringLiteral("退出(&C)"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setGeometry(335, 249, 100, 30);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

void FailedRecordsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Done at every show, so that the keyboard starts on the button and not in the text box, the
    // other control that takes focus.
    m_closeButton->setFocus();
}

void ShowFailedRecords(QWidget *owner, const QString &failures)
{
    if (failures.isEmpty())
        return;
    FailedRecordsDialog notice(owner);
    QString text = failures;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    notice.failureText()->setPlainText(text);
    notice.exec();
}

} // namespace coreui
