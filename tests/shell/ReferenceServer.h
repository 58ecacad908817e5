#pragma once

#include "support/TempDir.h"

#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

namespace shelltest {

// The reference server started by a test: its own data folder with the demo
// company, a free port on 127.0.0.1 and a verification code.
class ReferenceServer
{
public:
    static constexpr auto kVerifyCode = "test-code-7";

    ReferenceServer();
    ~ReferenceServer();

    bool start(QString *error = nullptr);
    void stop();
    bool running() const { return m_process.state() == QProcess::Running; }
    int port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    static QString executable();

private:
    testsupport::TempDir m_data;
    QProcess m_process;
    int m_port = 0;
};

// A program folder in a temporary folder: the three local databases copied
// from the built program folder; the session points at it, the secret key
// lives beside it, the session fields are back at their defaults.
class ProgramFolder
{
public:
    ProgramFolder();
    ~ProgramFolder();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    testsupport::TempDir m_dir;
};

// A test suite against one reference server, started for the whole suite;
// each test runs in a program folder of its own and waits for the workers it
// started before it ends.
class ReferenceServerSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;
    // The session as a connection to the server leaves it: the server's base
    // address, connected, a new log-in GUID.
    static void ConnectSession();

    static ReferenceServer *s_server;
    ProgramFolder m_folder;

private:
    static bool s_started;
    static QString s_error;
};

} // namespace shelltest
