// GoogleTest main for the window tests: one CVardekApp for the process,
// with no frame until a test builds one (WindowTest). Listing the tests (at
// build time) needs no display and no sound output, so it builds nothing.
// The settings of this process and of the programs it starts go to a
// folder of its own, never to the user's.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/host/gui/gui_fixture.h"
#include "host/gui/vardek_app.h"

using namespace vardek;

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    const QTemporaryDir configuration;
    qputenv("XDG_CONFIG_HOME", configuration.path().toLocal8Bit());
    CVardekApp app(argc, argv);
    return RUN_ALL_TESTS();
}
