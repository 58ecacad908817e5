#include "coreui/HandOff.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    // A worker may still be ending after the last test saw its result (its last
    // captures are released on its own thread); let it end before the
    // application and the program's statics go, as the client does at exit.
    coreui::WaitForWorkers(10000);
    return result;
}
