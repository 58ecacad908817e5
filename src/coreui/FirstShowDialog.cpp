/*
 * Passes a dialog's first show event on to its one-time hook.
 */
#include "coreui/FirstShowDialog.h"

namespace coreui
{

void FirstShowDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    // Set before the hook, so a show event raised inside it cannot start it again.
    m_shown = true;
    firstShown();
}

} // namespace coreui
