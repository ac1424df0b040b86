// GoogleTest main for the window tests: one CVardekApp for the process, its
// frame built and shown and its run loop going, on a small firmware that
// counts R0 up for ever. Listing the tests (at build time) needs no display
// and no sound output, so it builds nothing.
#include <gtest/gtest.h>

#include "gui_fixture.h"
#include "vardek_app.h"

FirmwareImage CountingFirmware() {
    FirmwareImage image;
    image.bytes = {countR0Loop.begin(), countR0Loop.end()};
    image.statusText = testImageMessage;
    return image;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    CVardekApp app(argc, argv);
    app.InitInstance(CountingFirmware());
    return RUN_ALL_TESTS();
}
