/*
 * Shows a wait window while work runs for an owner window and blocks that owner meanwhile. on()
 * and off() must be paired: they raise and lower a count per owner in the entries() map, and only
 * the change back to zero releases the owner. The map also decides which window is used, the
 * shared one in g_shared or a private one kept in the owner's entry. Everything here touches
 * widgets and unguarded statics, so it belongs on the UI thread.
 */
#include "coreui/WaitPopup.h"

#include "core/ClientSession.h"
#include "coreui/ActivityIndicator.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QScreen>

namespace coreui
{

namespace
{

const QColor kBackground(78, 124, 181);

// Becomes null by itself when the window is deleted, so the null checks below stay valid after
// DestroySharedWaitWindow().
QPointer<WaitPopup> g_shared;

// A count above zero with a null privateWindow means that the owner waits on the shared window.
struct WaitEntry {
    QPointer<QWidget> owner;
    int count = 0;
    QPointer<WaitPopup> privateWindow;
};

// Keyed by the owner's address; an entry is removed when its owner goes, so a
// later object at the same address starts with a fresh count.
QHash<const QWidget *, WaitEntry> &entries()
{
    static QHash<const QWidget *, WaitEntry> map;
    return map;
}

bool anyoneWaitingOnShared()
{
    for (const auto &e : entries())
        if (e.count > 0 && !e.privateWindow)
            return true;
    return false;
}

void centreOnScreen(QWidget *w)
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // For an available area of 1920 x 1040 at the origin, the centre is (959, 519) and a 450 x
        // 180 window moves to (734, 429).
        w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
    }
}

void showWithText(WaitPopup *window, const QString &text)
{
    StartWaitAnimation(window);
    window->textLabel()->setText(text);
    window->show();
    window->raise();
    // Painted now, before the UI thread goes back to the worker.
    window->repaint();
}

} // namespace

WaitPopup::WaitPopup(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("waitPopup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(450, 180);
    setWindowOpacity(234.0 / 255.0);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    QFont windowFont(QStringLiteral("Tahoma"));
    windowFont.setPixelSize(12);
    setFont(windowFont);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // One row, four columns of 25, 28, 28 and 19 per cent.
    const int stretches[] = {25, 28, 28, 19};
    for (int i = 0; i < 4; ++i)
        grid->setColumnStretch(i, stretches[i]);

    m_indicator = new ActivityIndicator(this);
    m_indicator->setObjectName(QStringLiteral("indicator"));
    m_indicator->setFixedSize(40, 40);
    grid->addWidget(m_indicator, 0, 0, Qt::AlignCenter);

    m_label = new QLabel(QStringLiteral("正在加载数据，请稍候......"), this);
    m_label->setObjectName(QStringLiteral("waitText"));
    QFont labelFont(QStringLiteral("Tahoma"));
    labelFont.setPixelSize(16);
    labelFont.setBold(true);
    m_label->setFont(labelFont);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_label->setWordWrap(true);
    m_label->setMargin(4);
    // The text spans columns 1 to 3, 75 of the 100 stretch parts, so about 337 of the 450 pixels.
    grid->addWidget(m_label, 0, 1, 1, 3);

    centreOnScreen(this);
    StartWaitAnimation(this);
}

void StartWaitAnimation(WaitPopup *window)
{
    if (window)
        window->indicator()->setAnimating(true);
}

void StopWaitAnimation(WaitPopup *window)
{
    if (!window)
        return;
    window->textLabel()->setText(QString());
    window->indicator()->setAnimating(false);
}

WaitPopup *SharedWaitPopup()
{
    return g_shared.data();
}

WaitPopup *CreateSharedWaitWindow()
{
    if (!g_shared) {
        g_shared = new WaitPopup(nullptr);
        // The shared instance is only ever shown and hidden, never closed.
        g_shared->setAttribute(Qt::WA_DeleteOnClose, false);
        // The constructor starts the animation and sets a default text; both are undone here
        // because nobody is waiting yet.
        StopWaitAnimation(g_shared);
    }
    return g_shared.data();
}

void DestroySharedWaitWindow()
{
    delete g_shared.data();
}

void WaitWindow::on(QWidget *owner, const QString &text, QAbstractItemView *grid)
{
    // The grid is handled before the owner check, so a call without an owner still freezes it, and
    // off() releases it the same way.
    if (grid)
        grid->setUpdatesEnabled(false);
    if (!owner)
        return;
    auto &map = entries();
    auto it = map.find(owner);
    if (it == map.end()) {
        it = map.insert(owner, WaitEntry{owner, 0, nullptr});
        // Connected once per entry, because an entry stays in the map at count zero. The lambda
        // uses the owner's address only as a key, since the object is already being destroyed.
        // take() comes before anyoneWaitingOnShared() so that the dying owner no longer counts as
        // waiting.
        QObject::connect(owner, &QObject::destroyed, qApp, [owner]() {
            const auto gone = entries().take(owner);
            if (!gone.privateWindow && gone.count > 0 && !anyoneWaitingOnShared() && g_shared) {
                StopWaitAnimation(g_shared);
                g_shared->hide();
            }
        });
    }
    WaitEntry &entry = it.value();
    ++entry.count;
    // An owner that began with a private window keeps it until its count is back at zero, even if
    // the shared window is created in between.
    if (g_shared && !entry.privateWindow) {
        showWithText(g_shared, text);
    } else {
        if (!entry.privateWindow) {
            // Owned by the dialog, so it goes with it at the latest.
            entry.privateWindow = new WaitPopup(owner);
            core::Session().EarlyWaitWindow = entry.privateWindow.data();
            entry.privateWindow->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint |
                                                Qt::WindowStaysOnTopHint);
            centreOnScreen(entry.privateWindow);
        }
        showWithText(entry.privateWindow, text);
    }
    owner->setEnabled(false);
}

void WaitWindow::off(QWidget *owner, QAbstractItemView *grid)
{
    if (grid)
        grid->setUpdatesEnabled(true);
    if (!owner)
        return;
    auto &map = entries();
    auto it = map.find(owner);
    // A surplus off() ends here, so the count never drops below zero.
    if (it == map.end() || it->count <= 0)
        return;
    WaitEntry &entry = it.value();
    // With two workers, the first off() takes the count from 2 to 1 and returns; the second
    // reaches 0 and releases the owner.
    if (--entry.count > 0)
        return;
    if (entry.privateWindow) {
        StopWaitAnimation(entry.privateWindow);
        entry.privateWindow->hide();
        // Deleting it clears the QPointer, so the owner's next on() chooses again between shared
        // and private.
        delete entry.privateWindow.data();
    } else if (g_shared && !anyoneWaitingOnShared()) {
        StopWaitAnimation(g_shared);
        g_shared->hide();
    }
    // Enabling comes first, because a disabled widget cannot take the focus.
    owner->setEnabled(true);
    owner->activateWindow();
    owner->setFocus();
}

int WaitWindow::count(const QWidget *owner)
{
    const auto it = entries().constFind(owner);
    return it == entries().constEnd() ? 0 : it->count;
}

WaitPopup *WaitWindow::windowFor(const QWidget *owner)
{
    const auto it = entries().constFind(owner);
    if (it == entries().constEnd() || it->count <= 0)
        return nullptr;
    return it->privateWindow ? it->privateWindow.data() : g_shared.data();
}

} // namespace coreui
