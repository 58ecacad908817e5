#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractItemView;
class QLabel;

namespace coreui
{

class ActivityIndicator;

// The small borderless window in the middle of the screen with a spinning
// indicator and a wait text, shown while a worker runs for a window.
class WaitPopup : public QWidget
{
    Q_OBJECT
  public:
    explicit WaitPopup(QWidget *owner = nullptr);

    ActivityIndicator *indicator() const { return m_indicator; }
    QLabel *textLabel() const { return m_label; }

  private:
    ActivityIndicator *m_indicator;
    QLabel *m_label;
};

void StartWaitAnimation(WaitPopup *window);
// Clears the text first, then stops the indicator.
void StopWaitAnimation(WaitPopup *window);

// The shared instance, made once after log-in; null before.
WaitPopup *SharedWaitPopup();
WaitPopup *CreateSharedWaitWindow();
// Ends the shared instance (program end and tests).
void DestroySharedWaitWindow();

// Showing and hiding the wait window for an owner window, on the UI thread.
//
// Each owner window keeps a count of the workers that have switched the wait
// on for it: the owner is enabled again only when its last worker has
// switched it off, so a second worker still filling the window is not
// disturbed by the first one finishing. The wait window itself hides when no
// owner is waiting any more; it shows the text of the latest "on".
//
// Before the shared instance exists (connection, log-in and update dialogs),
// each owner gets a private instance for as long as it waits.
class WaitWindow
{
  public:
    // On: the grid (if any) stops repainting, the wait window animates, shows
    // the text and is repainted at once; the owner is disabled.
    static void on(QWidget *owner, const QString &text, QAbstractItemView *grid = nullptr);
    // Off: the grid repaints; the owner's count goes down; at zero the owner
    // is enabled and focused; with nobody waiting the window stops and hides.
    static void off(QWidget *owner, QAbstractItemView *grid = nullptr);

    // The number of workers waiting for the owner.
    static int count(const QWidget *owner);
    // The window that shows the wait for the owner (shared or private), or null.
    static WaitPopup *windowFor(const QWidget *owner);
};

} // namespace coreui
