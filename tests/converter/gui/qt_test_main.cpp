// GoogleTest main for the dialog tests: the program's own application
// object for the process, on the offscreen platform unless told otherwise,
// so no display is needed (also when CTest lists the tests at build time).
#include <gtest/gtest.h>

#include "melotab_app.h"

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    CMelotabApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
