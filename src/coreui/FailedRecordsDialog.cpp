#include "coreui/FailedRecordsDialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace coreui
{

FailedRecordsDialog::FailedRecordsDialog(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_Clt_ShowBillInfo"));
    setWindowTitle(QStringLiteral("提示"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(444, 288);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);

    auto *label3 = new QLabel(QStringLiteral("以下为"), this);
    label3->setObjectName(QStringLiteral("Label3"));
    label3->move(10, 10);
    auto *label1 = new QLabel(QStringLiteral("失败"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = f;
    bold.setBold(true);
    label1->setFont(bold);
    QPalette red = label1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    label1->setPalette(red);
    auto *label2 = new QLabel(QStringLiteral("的记录："), this);
    label2->setObjectName(QStringLiteral("Label2"));
    // Read as one sentence: the three labels follow each other on one line.
    label3->adjustSize();
    label1->adjustSize();
    label2->adjustSize();
    label1->move(label3->x() + label3->width(), 10);
    label2->move(label1->x() + label1->width(), 10);

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setReadOnly(true);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setGeometry(10, 32, 425, 201);

    m_close = new QPushButton(QStringLiteral("退出(&C)"), this);
    m_close->setObjectName(QStringLiteral("BitBtn3"));
    m_close->setGeometry(335, 249, 100, 30);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

void FailedRecordsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_close->setFocus();
}

void ShowFailedRecords(QWidget *owner, const QString &failures)
{
    if (failures.isEmpty())
        return;
    FailedRecordsDialog notice(owner);
    QString text = failures;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    notice.Memo1()->setPlainText(text);
    notice.exec();
}

} // namespace coreui
