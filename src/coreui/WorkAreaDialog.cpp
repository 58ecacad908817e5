/*
 * Sizes the dialog once and starts firstShown(), with m_shown set beforehand so a nested show
 * event cannot repeat them.
 */
#include "coreui/WorkAreaDialog.h"

#include "coreui/WindowHelpers.h"

namespace coreui
{

void WorkAreaDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    SizeFormToKnownWorkArea(this);
    firstShown();
}

} // namespace coreui
