/*
 * Hands the program's start to shell::WinMain together with a callback that registers the windows
 * and printing of each module. main only passes its arguments on and returns WinMain's result;
 * when the callback runs is decided inside WinMain.
 */
#include "attachments/AttachmentList.h"
#include "bills/BillWindowFactories.h"
#include "imports/ImportWindows.h"
#include "masterdata/MasterDataWindows.h"
#include "office/OfficeWindows.h"
#include "printing/PrintingFactories.h"
#include "printing/StatisticsWindows.h"
#include "shell/ShellWindowFactories.h"
#include "shell/StartUp.h"
#include "staff/StaffWindows.h"

int main(int argc, char **argv)
{
    return shell::WinMain(argc, argv, [] {
        shell::RegisterShellWindows();
        masterdata::RegisterMasterDataWindows();
        office::RegisterOfficeWindows();
        printing::RegisterPrinting();
        bills::RegisterBillWindows();
        printing::RegisterStatisticsWindows();
        attachments::RegisterAttachmentWindows();
        staff::RegisterStaffWindows();
        imports::RegisterImportWindows();
    });
}
