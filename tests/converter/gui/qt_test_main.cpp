// GoogleTest main for the dialog tests: melotab's own application object for
// the process, on the offscreen platform unless told otherwise, so no display
// is needed (also when CTest lists the tests at build time), and SDL's dummy
// sound driver, which plays in real time without a card.
#include <gtest/gtest.h>

#include "converter/gui/melotab_app.h"

using namespace melotab;

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    CMelotabApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}