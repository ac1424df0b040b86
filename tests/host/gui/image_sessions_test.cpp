// Each image's session: its breakpoints and watches, each enabled or not,
// and the machine and crystal it ran on, back whenever the image is opened
// again, in this run or the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/gui/image_sessions.h"
#include "host/gui/image_commands.h"
#include "host/gui/stored_settings.h"
#include "host/image/image_file.h"
#include "host/run/live_debug_session.h"
#include "host/run/machine_run.h"
#include "tests/host/gui/gui_fixture.h"

namespace vardek {

namespace {

Debugger& TheDebugger() { return Frame().debugSession().debugger(); }

// The debugger's breakpoints and the machine, as a test compares them.
std::vector<std::string> SessionShown() {
    const MachineSetup& setup = Frame().run().setup();
    std::vector<std::string> shown{MachineDescription(setup)};
    for (const Breakpoint& breakpoint : TheDebugger().Breakpoints()) {
        std::string text = breakpoint.enabled ? "on " : "off ";
        switch (breakpoint.kind) {
            case Breakpoint::Kind::Code: text += "code " + std::to_string(breakpoint.addresses.front()); break;
            case Breakpoint::Kind::Source:
                text += "source " + breakpoint.file + ":" + std::to_string(breakpoint.line);
                break;
            case Breakpoint::Kind::Watch: text += "watch " + std::to_string(breakpoint.dataAddress); break;
        }
        shown.push_back(text);
    }
    return shown;
}

}  // namespace

#ifdef GUI_PROBE_IHX

const std::filesystem::path probeImage(GUI_PROBE_IHX);
const std::filesystem::path framesImage(GUI_FRAMES_IHX);

class ImageSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartAfresh();
        App().InitInstance(StartupImage(probeImage));
    }
    void TearDown() override { App().ExitInstance(); }

    // In probe.c: a source breakpoint, a disabled code one and a watch on
    // P1, on the part at 11.0592 MHz.
    static void SetUpProbesSession() {
        ASSERT_EQ(Frame().StartImage(TheDebugger().Image(), MachineSetup{MachineModel::At89c2051, 11'059'200}), "");
        TheDebugger().AddSourceBreakpoint("probe.c", 1);
        TheDebugger().EnableBreakpoint(TheDebugger().AddCodeBreakpoint(0x0003).number, false);
        TheDebugger().AddWatch(0x90);
    }
};

TEST_F(ImageSessionTest, OpeningAnImageAgainBringsItsSessionBack) {
    SetUpProbesSession();
    const std::vector<std::string> probes = SessionShown();
    ASSERT_EQ(probes.size(), 4U);

    Frame().images().Open(QString::fromStdString(framesImage.string()));
    ASSERT_EQ(TheDebugger().Image().source, framesImage);
    for (const Breakpoint& breakpoint : std::vector(TheDebugger().Breakpoints()))
        TheDebugger().DeleteBreakpoint(breakpoint.number);
    ASSERT_EQ(Frame().StartImage(TheDebugger().Image(), MachineSetup{}), "");
    TheDebugger().AddCodeBreakpoint(0x0005);
    const std::vector<std::string> frames = SessionShown();

    Frame().images().Open(QString::fromStdString(probeImage.string()));
    EXPECT_EQ(SessionShown(), probes);
    Frame().images().Open(QString::fromStdString(framesImage.string()));
    EXPECT_EQ(SessionShown(), frames);
}

TEST_F(ImageSessionTest, ARestartBringsItBackButForTheMachineGivenOnTheCommandLine) {
    SetUpProbesSession();
    const std::vector<std::string> probes = SessionShown();
    App().ExitInstance();
    App().InitInstance(StartupImage(probeImage));
    EXPECT_EQ(SessionShown(), probes);

    App().ExitInstance();
    App().InitInstance(StartupImage(probeImage), MachineSetup{}, {}, GivenSetup{.model = true});
    std::vector<std::string> onTheDesignedMachine = probes;
    onTheDesignedMachine.front() = MachineDescription(MachineSetup{});
    EXPECT_EQ(SessionShown(), onTheDesignedMachine);
}

#endif

class ImageSessionStoreTest : public WindowTest {};

// The file stays bounded: the image opened longest ago drops out.
TEST_F(ImageSessionStoreTest, SixteenImagesAreRememberedAtMost) {
    const auto image = [](int number) { return "/firmware/image" + std::to_string(number) + ".ihx"; };
    for (int number = 0; number <= image_sessions::capacity; ++number)
        image_sessions::Remember(image(number), TheDebugger(), MachineSetup{});
    EXPECT_FALSE(image_sessions::Recall(image(0)));
    for (int number = 1; number <= image_sessions::capacity; ++number) EXPECT_TRUE(image_sessions::Recall(image(number)));
}

// What the settings hold is range-checked: a session with a value out of
// range is not restored, a breakpoint out of range is left out.
TEST_F(ImageSessionStoreTest, ValuesOutOfRangeAreNotRestored) {
    const auto stored = [](const QVariant& crystal, const QVariantMap& breakpoint) {
        stored_settings::Store({{QStringLiteral("imageSessions"),
                                 QVariantList{QVariantMap{{QStringLiteral("image"), QStringLiteral("/i.ihx")},
                                                          {QStringLiteral("model"), QStringLiteral("at89c2051")},
                                                          {QStringLiteral("crystalHz"), crystal},
                                                          {QStringLiteral("breakpoints"), QVariantList{breakpoint}}}}}});
        return image_sessions::Recall("/i.ihx");
    };
    const QVariantMap watch{{QStringLiteral("kind"), QStringLiteral("watch")}, {QStringLiteral("address"), 0x90}};
    const QVariantMap tooHigh{{QStringLiteral("kind"), QStringLiteral("watch")}, {QStringLiteral("address"), 0x100}};
    EXPECT_FALSE(stored(5, watch));
    EXPECT_FALSE(stored(QStringLiteral("fast"), watch));
    const auto good = stored(12'000'000, watch);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->model, MachineModel::At89c2051);
    ASSERT_EQ(good->breakpoints.size(), 1U);
    EXPECT_EQ(good->breakpoints.front().dataAddress, 0x90);
    EXPECT_TRUE(stored(12'000'000, tooHigh)->breakpoints.empty());
}

// The bell button comes back with the machine; a session stored before it
// was remembered has it on P1.7, and the designed machine has no reset pin.
TEST_F(ImageSessionStoreTest, TheBellButtonIsRememberedWithTheMachine) {
    image_sessions::Remember("/rst.ihx", TheDebugger(),
                             MachineSetup{MachineModel::At89c2051, 12'000'000, BellPin::Rst});
    image_sessions::Remember("/p32.ihx", TheDebugger(),
                             MachineSetup{MachineModel::Designed, 12'000'000, BellPin::P3_2});
    EXPECT_EQ(image_sessions::Recall("/rst.ihx")->button, BellPin::Rst);
    EXPECT_EQ(image_sessions::Recall("/p32.ihx")->button, BellPin::P3_2);

    const auto stored = [](const QString& model, const QVariant& button) {
        QVariantMap session{{QStringLiteral("image"), QStringLiteral("/i.ihx")},
                            {QStringLiteral("model"), model},
                            {QStringLiteral("crystalHz"), 12'000'000}};
        if (button.isValid()) session.insert(QStringLiteral("button"), button);
        stored_settings::Store({{QStringLiteral("imageSessions"), QVariantList{session}}});
        return image_sessions::Recall("/i.ihx");
    };
    EXPECT_EQ(stored(QStringLiteral("at89c2051"), {})->button, BellPin::P1_7);
    EXPECT_EQ(stored(QStringLiteral("at89c2051"), QStringLiteral("rst"))->button, BellPin::Rst);
    EXPECT_FALSE(stored(QStringLiteral("designed"), QStringLiteral("rst")));
    EXPECT_FALSE(stored(QStringLiteral("at89c2051"), QStringLiteral("p1.2")));
}

}  // namespace vardek
