#pragma once

namespace bills
{

// Registers the receipt windows with the registry of factories: the
// new-receipt child window (both ribbon commands), its "复制单据" for
// OpenNewBillAndCopy, and the modal "修改单据" (coreui::factory::EditBill).
void RegisterBillWindows();

} // namespace bills
