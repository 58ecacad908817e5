/*
 * Checks the message box helpers, both through a seam that answers in place of the user and on
 * real boxes, and the registry that maps names to factories. While a ScopedMessageAnswer lives, a
 * message is recorded with its title and buttons and gets the preset answer. Without one the box
 * is real and modal, so a test has to queue its key press before it asks.
 */
#include "coreui/FactoryRegistry.h"
#include "coreui/MessageBoxes.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

using namespace coreui;

TEST(MessageBoxes, InfoAndQuestionGoThroughTheSeamWithTheirTitles)
{
    ScopedMessageAnswer answer(QMessageBox::No);
    ShowInfo(QStringLiteral("保存成功！"));
    EXPECT_FALSE(ShowQuestion(QStringLiteral("是否确定退出系统？")));
    // The answer can change between questions. With No the question above gave false, and with Yes
    // the next gives true.
    answer.setAnswer(QMessageBox::Yes);
    EXPECT_TRUE(ShowQuestion(QStringLiteral("是否审核该单？")));

    // One notice and two questions make three records, kept in the order shown.
    ASSERT_EQ(answer.shown().size(), 3);
    EXPECT_EQ(answer.shown()[0].title, QStringLiteral("提示"));
    EXPECT_EQ(answer.shown()[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(answer.shown()[1].title, QStringLiteral("询问"));
    EXPECT_EQ(answer.shown()[1].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(answer.texts().last(), QStringLiteral("是否审核该单？"));
}

// A question whose "是" throws work away is answered "否" by Enter, on the real
// box as through the seam; the other questions keep "是" for Enter.
TEST(MessageBoxes, EnterAnswersNoToAQuestionThatThrowsWorkAway)
{
    const auto enterOnTheBox = [](const std::function<bool()> &ask, QString *defaultText) {
        // Queued before ask() blocks, so it fires inside the box's own event loop. Enter then
        // presses the default button and lets ask() return.
        QTimer::singleShot(0, [defaultText] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            *defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
            QTest::keyClick(box, Qt::Key_Return);
        });
        return ask();
    };
    QString shownDefault;
    EXPECT_FALSE(enterOnTheBox([] { return ShowDiscardQuestion(QStringLiteral("当前单据尚未保存，是否确定放弃修改并退出？")); },
                               &shownDefault));
    QString yesDefault;
    EXPECT_TRUE(enterOnTheBox([] { return ShowQuestion(QStringLiteral("是否审核该单？")); }, &yesDefault));
    // The two captions are compared with each other, so the test does not depend on how the
    // buttons are worded.
    EXPECT_NE(shownDefault, yesDefault);

    ScopedMessageAnswer answer(QMessageBox::Yes);
    // The seam's preset answer counts, not the default button: this is true although Enter on the
    // real box means No.
    EXPECT_TRUE(ShowDiscardQuestion(QStringLiteral("是否确定删除？")));
    ShowQuestion(QStringLiteral("是否审核该单？"));
    ASSERT_EQ(answer.shown().size(), 2);
    EXPECT_EQ(answer.shown()[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(answer.shown()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(answer.shown()[0].title, QStringLiteral("询问"));
    EXPECT_EQ(answer.shown()[1].defaultButton, QMessageBox::Yes);
}

// A short message still gives a box wide enough for its title in the frame.
TEST(MessageBoxes, AShortMessageKeepsItsTitleWhole)
{
    for (const char *title : {"提示", "询问"}) {
        QMessageBox box(QMessageBox::Information, QString::fromUtf8(title), QStringLiteral("好"), QMessageBox::Ok);
        KeepTitleWhole(box);
        box.show();
        // TitleWidth measures what the title needs. The one-character message alone would ask for
        // less.
        EXPECT_GE(box.width(), TitleWidth(box)) << title;
        box.hide();
    }
}

TEST(FactoryRegistry, InvokesRegisteredFactoriesAndAnnouncesChanges)
{
    QSignalSpy spy(&FactoryRegistry::instance(), &FactoryRegistry::changed);
    // An unknown name gives an invalid QVariant.
    EXPECT_FALSE(FactoryRegistry::invoke(QStringLiteral("test.none")).isValid());
    FactoryRegistry::add(QStringLiteral("test.echo"),
                         [](const QVariantMap &args, QWidget *) { return args.value("id"); });
    EXPECT_TRUE(FactoryRegistry::has(QStringLiteral("test.echo")));
    EXPECT_EQ(FactoryRegistry::invoke(QStringLiteral("test.echo"), {{"id", 7}}).toInt(), 7);
    FactoryRegistry::remove(QStringLiteral("test.echo"));
    EXPECT_FALSE(FactoryRegistry::has(QStringLiteral("test.echo")));
    // One signal for add and one for remove. The calls to invoke and has announce nothing.
    EXPECT_EQ(spy.count(), 2);
}
