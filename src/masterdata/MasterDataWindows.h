#pragma once

namespace masterdata
{

// Registers the windows of this area with the factory registry: the ribbon's
// "系统字典", "产品模板" and "客户目录", and the editors behind the pick lists'
// add buttons (dictionary entries, customers).
void RegisterMasterDataWindows();

} // namespace masterdata
