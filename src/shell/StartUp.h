#pragma once

#include <QString>
#include <functional>
#include <memory>

class QLockFile;
class QWidget;

namespace shell {

// The program's start: session set-up, single instance, local files, the
// connection dialog, the build-number check, the log-in and the main window.
// `registerWindows` registers the window factories of the areas linked into
// the program, once the application object exists. Returns the exit code (0).
int WinMain(int argc, char **argv, const std::function<void()> &registerWindows = {});

// The session set-up: the GUID-named connection definitions, the texts and
// the settings read from config.ini.
void InitSession();

// The single-instance rule: with MoreSoft 0 in config.ini only one instance
// may run (a lock file named after the title in the user's runtime folder,
// held in `lock` for the life of the process); with another value this start
// is allowed and MoreSoft is written back as 0. False: another instance runs.
bool CheckSingleInstance(std::unique_ptr<QLockFile> &lock, const QString &lockFolder = QString());

// The three local database files; shows the message of the first missing one.
bool CheckDataFiles();

// What the start-up decides after the handshake.
enum class BuildCheck { Equal, ServerNewer, ClientNewer };
BuildCheck CompareBuildNumbers(int clientBuild, int serverBuild);

// The client identity sent at log-in (loginclt, loginmachine), computed off
// the UI thread because the public-address lookup can take seconds.
void ComputeClientIdentity();

// Opens the online update window in its start-up mode.
void ShowUpdateAtStartup();

// Creates the shared client data (once); raises when it cannot start.
void CreateClientData();

// Runs a start-up step. Whatever it raises ends the start: "系统启动失败！",
// with the reason when the failure carries one, and the result is false.
bool RunStartUpStep(const std::function<void()> &step);

// The build check after a handshake, at start-up and after every change of
// server: true when the builds are equal. A newer server opens the online
// update in its start-up mode; a newer client shows why it cannot go on. In
// both cases the caller ends the program.
bool AcceptServerBuild();

// Runs a blocking step on a worker thread and returns when it is done; the UI
// thread keeps painting and taking hand-offs meanwhile, but no input. What the
// step raises is dropped.
void RunOffUiThread(const std::function<void()> &work);

// Runs `work` on a worker thread while the wait window shows `text` over
// `owner`, and returns when it is done; the window keeps painting meanwhile.
void RunWithWait(QWidget *owner, const QString &text, const std::function<void()> &work);

// The log-out notice of the session (XT_LoginUser, "-1"), sent while the
// wait window over `owner` shows the log-out wait text; every failure is
// dropped. The session's token goes with it (DropEndedSession).
void SendLogoutNotice(QWidget *owner);
// Forgets the token of a session the log-out notice ended, so that no later
// request carries it.
void DropEndedSession();

// Installs the application-wide input filter of the idle lock.
void InstallIdleFilter();

} // namespace shell
