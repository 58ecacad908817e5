#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace core {

// A colour as 0x00BBGGRR (blue in the high byte, red in the low byte).
using ColourValue = quint32;

// The one process-wide record of session state. Every window and every request
// reads it; the start-up, the connection and log-in dialogs and the main window's
// session load write it at fixed moments (see the writers noted below).
//
// The page counts of a paged read and the change lists of a master/detail save
// are deliberately not kept here: they belong to the request that makes them
// (PackDataResult of PostGetPackData, the change-set encoder object), so that two
// requests running at once never overwrite each other's values.
struct ClientSession
{
    // --- Built-in values (start-up and session set-up; never changed afterwards) ---
    int BuildNumber = 2023090101;
    double ClientVersion = 8.2;
    int ProductId = 8;
    QString ProductTitle = QStringLiteral("收款收据");
    QString MakerSiteUrl; // base address of the maker's web service; a setting
    QString CopyrightShortText;
    QString CopyrightLongText;
    QString WaitConnectText = QStringLiteral("正在连接服务器，请稍候......");
    QString WaitLoadText = QStringLiteral("正在加载数据，请稍候......");
    QString WaitSaveText = QStringLiteral("正在保存数据，请稍候......");
    QString WaitDeleteText = QStringLiteral("正在删除数据，请稍候......");
    QString WaitGridCfgText = QStringLiteral("正在配置表格，请稍候......");
    QString WaitExitText = QStringLiteral("正在退出系统，请稍候......");
    QString WaitLogoutText = QStringLiteral("正在关闭当前账套，请稍候......");
    QString NoDataText = QStringLiteral("提示：当前没有可显示的数据！");
    QString ConnDefConCfg;   // G + "_Pool_Clt_ConCfg_" + "8.2", set at start-up
    QString ConnDefGridCfg;  // G + "_Pool_Clt_GridCfg_" + "8.2"
    QString ConnDefPrintCfg; // G + "_Pool_Clt_PrintCfg_" + "8.2"
    ColourValue QtyColor = 0xFF0000;   // blue
    ColourValue PriceColor = 0x0000FF; // red
    ColourValue AmtColor = 0x1A8CFF;   // orange
    ColourValue CostPriceColor = 0;    // black

    // --- Connection state (connection dialog, after a successful handshake) ---
    QString ServerHost = QStringLiteral("127.0.0.1");
    int ServerPort = 6082;
    QString ServerPwd;
    int ConnectMode = 0; // 0 by address, 1 by domain name, 2 by account name
    QString ServerAccountName;
    QString BaseUrl;
    int SrvVersion = 0;
    int SrvSysDbVer = 0;
    int SrvActDbVer = 8;
    bool ServerConnected = false;

    // --- Log-in state (log-in dialog; my-settings rewrites leavemin and the print channel) ---
    bool LoggedIn = false;
    int accountid = 0;
    QString AccountSetName;
    int opid = 0;
    QString OperatorName;
    QString rightname;
    QString rightdetail;
    int departmentid = 0;
    QString departmentname;
    int leavemin = 0;
    int printwayid = 0;
    QString printwayname;
    // The server's log-in session token: sent to BaseUrl with every request
    // (Authorization: Bearer) while not empty. Kept in memory only: never
    // written to config.ini, the remembered log-in or a log.
    QByteArray SessionToken;

    // --- Client identity (start-up; sent at log-in and log-out) ---
    QString loginguid;
    QString loginclt;
    QString loginmachine;

    // --- Window and hand-over fields ---
    bool ConnectDialogTopLevel = true;
    QPointer<QObject> EarlyWaitWindow; // the private wait window before the shared one exists
    int WorkAreaWidth = 0;
    int WorkAreaHeight = 0;
    int NewBillKind = 0; // 0 with product lines, 1 without
    int CopyMasterId = 0;
    int CopyDetailId = 0;
    QString UpdateInfoUrl; // set by the data module
    QString UpdateExeUrl;
    QString UpgraderPath;
    int UpdateNumber = 0; // the data module sets 20
    bool UpgraderBlocked = false; // the data module sets it
    QString UpdateVersion;
    QString UpdateTitle;
    QString UpdateContent;
    int ExportStyleRecId = 0;
    int ExportFormatIndex = 0; // 0 JPG, 1 PDF, 2 PNG, 3 BMP, 4 GIF, 5 TIF, 6 XLS, 7 XLSX
    QString ExportFolder;
    int ExportConfirmed = 0;

    // --- Account-set settings (main window's session load, keys of xt_accountset) ---
    bool printpreview = false;
    bool useaccountname = false;
    bool amtminus = false;
    bool printfixed = false;
    bool repeatprint = false;
    bool lower2upper = false;
    bool editbillcode = false;
    bool editbilldate = false;
    bool defaultprint = false;
    bool showmuserdef = false;
    bool autosave_billboxdata = false;
    bool input_companyname = false;
    int printpicflag = 0;
    int point_qty = 0;
    int point_price = 0;
    int point_amt = 0;
    int comma_qty = 0;
    int comma_price = 0;
    int comma_amt = 0;
    QString amtunit;
    QString softname;

    // --- Owner company (XT_GetUserInfo) ---
    QString reg_name;
    QString reg_linkman;
    QString reg_tel;
    QString reg_fax;
    QString reg_adr;
    QString reg_zip;

    // --- Bill defaults (main window's first session load) ---
    QString DefaultChargeType;
    QString DefaultUserDef1;
    QString DefaultUserDef2;
    QString DefaultUserDef3;
    QString DefaultSupervisor;
    QString DefaultAccountant;
    QString DefaultCashier;

    // --- Program folder: the executable's folder, without a trailing separator ---
    QString AppDir;

    // ClientVersion formatted "0.0" ("8.2"): the URL segment, the connection
    // definition names and the update addresses.
    QString ClientVersionText() const;
    // ProductTitle followed by ClientVersion in its shortest decimal form.
    QString ApplicationTitle() const;
    // AppDir joined with a relative name ("config.ini", "ErrorLog", "Print/x.fr3").
    QString AppPath(const QString &relativeName) const;
};

// The one instance for the whole process.
ClientSession &Session();

// "http://" + host + ":" + port + "/QVXSrv/" + version + "/TServerMethods1/", the
// texts as given (the connection dialog checks them first).
QString MakeBaseUrl(const QString &host, const QString &portText, const QString &versionText);

// A new GUID as 38 characters: braces and upper-case hexadecimal digits.
QString NewGuidText();

// Deletes everything inside a folder, recursively; the folder itself stays.
// Symbolic links are removed as links, never followed. Failures of single
// deletions are ignored.
void DeleteFolderTree(const QString &folderPath);

// Removes the program's temporary folder AppDir/Tmp with its contents.
void ClearTempFolder();

} // namespace core
