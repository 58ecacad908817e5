#include "bills/BillWindowFactories.h"
#include "masterdata/MasterDataWindows.h"
#include "printing/PrintingFactories.h"
#include "printing/StatisticsWindows.h"
#include "shell/ShellWindowFactories.h"
#include "shell/StartUp.h"

int main(int argc, char **argv)
{
    return shell::WinMain(argc, argv, [] {
        shell::RegisterShellWindows();
        masterdata::RegisterMasterDataWindows();
        printing::RegisterPrinting();
        bills::RegisterBillWindows();
        printing::RegisterStatisticsWindows();
    });
}
