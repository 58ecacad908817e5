#pragma once

// The names under which the windows that the main window's commands open are
// registered in coreui::FactoryRegistry. A command whose factory is not
// registered stays disabled.
//
// Contract of a factory, by kind:
// - child window: creates the window without a parent, its caption set as its
//   window title, and returns it as QVariant::fromValue<QWidget *>(window). The
//   main window has already checked that no window of that caption is open; it
//   puts the window into its work area, shows it and adds its tab. The window
//   frees itself when closed (Qt::WA_DeleteOnClose).
// - modal window: runs the window modally with `parent` as its owner and
//   returns its SavedFlag (int 0/1) or an invalid QVariant.
// - action: does its work (with its own worker and wait window) and returns.
// Arguments are named in the comment of each entry.

namespace shell::factory {

// Shell windows built beside the main window.
inline constexpr auto StartPage = "shell.startPage";           // child "导航窗口"
inline constexpr auto SystemSettings = "shell.systemSettings"; // modal 系统设置; returns SavedFlag
inline constexpr auto SystemLog = "shell.systemLog";           // child "系统日志"
inline constexpr auto MySettings = "shell.mySettings";         // modal 我的设置
inline constexpr auto PasswordChange = "shell.passwordChange"; // modal 更改登陆密码
inline constexpr auto UpdateVersion = "shell.updateVersion";   // modal 在线升级; args: mode (int 1 ribbon, 2 start-up)
inline constexpr auto UpdateLog = "shell.updateLog";           // child "升级日志"
inline constexpr auto ServerRefresh = "shell.serverRefresh";   // action; args: flag (int 0 views, 1 keys, 2 pinyin, 3 clock)
inline constexpr auto ServerBackup = "shell.serverBackup";     // action 备份数据 (with the administrator's download)
// The grid column settings and the operation log are coreui::factory::GridColumnSettings
// and coreui::factory::OperationLog.

// Windows of the other subsystems.
inline constexpr auto SystemDictionary = "masterdata.systemDictionary"; // modal 系统字典
inline constexpr auto DepartmentList = "staff.departmentList";          // modal 部门目录
inline constexpr auto StaffList = "staff.staffList";                    // child "员工目录"
inline constexpr auto CategoryTree = "masterdata.categoryTree"; // modal; args: table, idColumn, caption, pickMode (bool)
inline constexpr auto CustomerList = "masterdata.customerList"; // child "客户目录"
inline constexpr auto ProductList = "masterdata.productList";   // child "产品目录"
inline constexpr auto ProductTemplates = "masterdata.productTemplates"; // modal 产品模板
inline constexpr auto ExcelImport = "attachments.excelImport"; // modal; args: kind (int 0 products, 2 customers, 3 receipts)
inline constexpr auto PictureImport = "attachments.pictureImport"; // modal; args: ownerKind (int 0 products)
inline constexpr auto BatchBill = "bills.batchBill";               // child "批量收据开单"
// child "有明细收据开单" / "无明细收据开单"; the window reads NewBillKind when shown.
inline constexpr auto NewBill = "bills.newBill";
// action on the open new-receipt window given as `parent`: restart its new bill
// from CopyMasterId/CopyDetailId (its "复制单据").
inline constexpr auto NewBillCopy = "bills.newBillCopy";
inline constexpr auto BillQuery = "printing.billQuery";        // child "收据查询"
inline constexpr auto BillDetailStats = "printing.detailStats"; // child "收据明细统计"
inline constexpr auto BillTotalStats = "printing.totalStats";   // child "收据汇总统计"
inline constexpr auto PrintTemplates = "printing.printTemplates"; // modal 打印配置
inline constexpr auto Notebook = "staff.notebook";                // modal 记事本
inline constexpr auto Announcements = "staff.announcements";      // modal 内部公告

} // namespace shell::factory
