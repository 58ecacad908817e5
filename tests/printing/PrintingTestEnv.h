#pragma once

#include "printing/PrintTemplateStore.h"

#include "core/ClientSession.h"
#include "core/MemTable.h"
#include "support/MethodAnsweringServer.h"
#include "support/ScopedSession.h"
#include "support/SignalWait.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace printingtest {

using testsupport::Payload;
using testsupport::WaitFor;

// A program folder in a temporary folder: the print database copied from the
// built program folder, the factory samples in Print_bak/, an empty Print/;
// the session points at it and at a recording server that answers each
// server method from a table (unknown methods: an empty "msg").
class PrintEnv
{
public:
    using Answer = testsupport::MethodAnsweringServer::Answer;

    PrintEnv()
    {
        auto &s = *session;
        s = core::ClientSession();
        s.AppDir = appDir.path();
        s.BaseUrl = server.baseUrl();
        s.accountid = 1;
        s.opid = 1;
        s.OperatorName = QStringLiteral("管理员");
        s.rightname = QStringLiteral("管理员权限");
        s.reg_name = QStringLiteral("某公司");
        s.AccountSetName = QStringLiteral("演示账套");
        const QDir app(QStringLiteral(RECEIPT_APP_DIR));
        QFile::copy(app.filePath(QStringLiteral("cltprintcfg.db")), appDir.filePath(QStringLiteral("cltprintcfg.db")));
        QFile::setPermissions(appDir.filePath(QStringLiteral("cltprintcfg.db")), QFile::ReadOwner | QFile::WriteOwner);
        QDir().mkpath(appDir.filePath(QStringLiteral("Print_bak")));
        QDir().mkpath(appDir.filePath(QStringLiteral("Print")));
        for (const char *name : {"Print_bak/Sample_Receipt_Y.fr3", "Print_bak/Sample_Receipt_N.fr3"})
            QFile::copy(app.filePath(QString::fromLatin1(name)), appDir.filePath(QString::fromLatin1(name)));
    }

    void answer(const std::string &method, Answer answer) { server.answer(method, std::move(answer)); }
    std::vector<std::string> bodiesOf(const std::string &method) const { return server.bodiesOf(method); }

    QString printFile(const QString &name) const { return appDir.filePath(QStringLiteral("Print/") + name); }
    static QByteArray sample(int kind)
    {
        QFile f(QDir(QStringLiteral(RECEIPT_APP_DIR))
                    .filePath(kind == 0 ? QStringLiteral("Print_bak/Sample_Receipt_Y.fr3")
                                        : QStringLiteral("Print_bak/Sample_Receipt_N.fr3")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    // A printcfg row of the given kind and file, its file copied from the sample.
    printing::PrintTemplate addTemplate(const QString &file, int kind = 0, int qty = 2, const QString &style = {},
                                        const QString &postDate = {})
    {
        printing::PrintTemplate t;
        t.styleName = style.isEmpty() ? file : style;
        t.defaultName = printing::KindName(kind);
        t.mydefineName = QStringLiteral("收据");
        t.printFile = file;
        t.flag2 = kind;
        t.qty = qty;
        t.postDateTime = postDate;
        QString error;
        EXPECT_TRUE(printing::PrintTemplateStore::insert(t, &error)) << error.toStdString();
        QFile out(printFile(file));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(sample(kind));
        return t;
    }

    testsupport::ScopedSession session;
    testsupport::TempDir appDir;
    testsupport::MethodAnsweringServer server;
};

inline core::FieldDef Field(const QString &name, core::FieldKind kind, int size = 0)
{
    core::FieldDef f;
    f.name = name;
    f.kind = kind;
    f.size = size;
    return f;
}

// The value of a numeric key in a request body ("flag2":3 gives 3), -1 when absent.
inline int NumberIn(const std::string &body, const std::string &key)
{
    const auto json = nlohmann::ordered_json::parse(body, nullptr, false);
    if (!json.is_object() || !json.contains(key) || !json[key].is_number())
        return -1;
    return json[key].get<int>();
}

// Makes and shows a window and waits until it has sent `loaded` once; the
// window stays in `window` either way.
template <class Window, class Signal> bool ShowAndWait(std::unique_ptr<Window> &window, Signal loaded)
{
    window = std::make_unique<Window>();
    QSignalSpy spy(window.get(), loaded);
    window->show();
    return WaitFor(spy);
}

} // namespace printingtest
