// vardek's arguments: what each form asks for, and one sentence for each
// mistake.
#include <gtest/gtest.h>

#include "host/app/command_line.h"

namespace vardek {

namespace {

using Action = CommandLine::Action;

TEST(CommandLineTest, ImageAndRenderOptionsInBothSpellings) {
    EXPECT_EQ(ParseCommandLine({}).action, Action::RunWindowed);
    EXPECT_FALSE(ParseCommandLine({}).image);
    EXPECT_EQ(ParseCommandLine({"fw.ihx"}).image, std::filesystem::path("fw.ihx"));
    EXPECT_EQ(ParseCommandLine({"--", "--odd-name.bin"}).image, std::filesystem::path("--odd-name.bin"));

    const CommandLine render =
        ParseCommandLine({"--render", "out.wav", "--seconds=2.5", "--press", "0:1", "--press=1.5:2", "fw.bin"});
    EXPECT_EQ(render.action, Action::Render);
    EXPECT_EQ(render.renderOutput, std::filesystem::path("out.wav"));
    EXPECT_DOUBLE_EQ(render.render.seconds, 2.5);
    ASSERT_EQ(render.render.presses.size(), 2u);
    EXPECT_DOUBLE_EQ(render.render.presses[1].start, 1.5);
    EXPECT_DOUBLE_EQ(render.render.presses[1].end, 2);
    EXPECT_EQ(render.image, std::filesystem::path("fw.bin"));
    EXPECT_FALSE(render.tonesOutput);

    const CommandLine tones = ParseCommandLine({"--render=o.wav", "--seconds=1", "--tones", "t.txt"});
    EXPECT_EQ(tones.tonesOutput, std::filesystem::path("t.txt"));

    const CommandLine serial = ParseCommandLine(
        {"--render=o.wav", "--seconds=1", "--model", "at89c2051", "--serial-in", "in.txt", "--serial-out=out.txt"});
    EXPECT_EQ(serial.serial.input, std::filesystem::path("in.txt"));
    EXPECT_EQ(serial.serial.output, std::filesystem::path("out.txt"));
    EXPECT_FALSE(serial.serialPty);
}

TEST(CommandLineTest, APseudoTerminalForTheWindowTheConsoleAndTheAdaptersWindow) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--serial-pty", "--model", "at89c2051", "fw.ihx"},
             {"--console", "--model=at89c2051", "--serial-pty"},
             {"--dap", "--window", "--serial-pty", "--model", "at89c2051"},
         }) {
        EXPECT_TRUE(ParseCommandLine(args).serialPty) << args.front();
    }
}

TEST(CommandLineTest, ValuesAndImagesAreTakenAsTheyStand) {
    EXPECT_EQ(ParseCommandLine({"-"}).image, std::filesystem::path("-"));
    EXPECT_EQ(ParseCommandLine({"[a,b]"}).image, std::filesystem::path("[a,b]"));
    EXPECT_EQ(ParseCommandLine({"--render", "o.wav", "--seconds", "1", "--press", "0:1", "fw.bin"}).image,
              std::filesystem::path("fw.bin"));
    // The word after an option that takes a value is its value, whatever it looks like.
    const CommandLine odd = ParseCommandLine({"--render", "--console=x.wav", "--seconds", "1", "--tones", "--"});
    EXPECT_EQ(odd.action, Action::Render);
    EXPECT_EQ(odd.renderOutput, std::filesystem::path("--console=x.wav"));
    EXPECT_EQ(odd.tonesOutput, std::filesystem::path("--"));
    EXPECT_FALSE(odd.image);
}

TEST(CommandLineTest, PressesAndSecondsUpToTheLongestRender) {
    const CommandLine line = ParseCommandLine(
        {"--render", "o.wav", "--seconds", "86400", "--press", "0:86400", "--press", "86399.999:86400"});
    ASSERT_EQ(line.render.presses.size(), 2u);
    EXPECT_DOUBLE_EQ(line.render.presses[0].end, 86400);
    EXPECT_DOUBLE_EQ(line.render.presses[1].start, 86399.999);
    EXPECT_DOUBLE_EQ(line.render.seconds, 86400);
}

TEST(CommandLineTest, MachineOptionsForEveryMode) {
    const CommandLine plain = ParseCommandLine({});
    EXPECT_EQ(plain.machine, MachineSetup{});
    EXPECT_EQ(plain.machine.model, MachineModel::Designed);
    EXPECT_EQ(plain.machine.crystalHz, 12'000'000u);
    EXPECT_EQ(plain.machine.button, BellPin::P1_7);
    EXPECT_FALSE(plain.given.model || plain.given.crystal);  // the image's last machine may stand

    const CommandLine window = ParseCommandLine({"--model", "at89c2051", "--crystal=11059200", "--button", "p3.2"});
    EXPECT_EQ(window.action, Action::RunWindowed);
    EXPECT_EQ(window.machine, (MachineSetup{MachineModel::At89c2051, 11'059'200, BellPin::P3_2}));

    const CommandLine render = ParseCommandLine(
        {"--render", "o.wav", "--seconds", "1", "--model=at89c2051", "--crystal", "1000", "--button=p1.7"});
    EXPECT_EQ(render.machine, (MachineSetup{MachineModel::At89c2051, 1000, BellPin::P1_7}));
    EXPECT_EQ(ParseCommandLine({"--model", "at89c2051", "--crystal", "24000000"}).machine.crystalHz, 24'000'000u);
    EXPECT_EQ(ParseCommandLine({"--model", "designed", "--button", "p3.2"}).machine.model, MachineModel::Designed);
    EXPECT_TRUE(window.given.model && window.given.crystal);
    const GivenSetup modelOnly = ParseCommandLine({"--model", "designed"}).given;
    EXPECT_TRUE(modelOnly.model && !modelOnly.crystal);
}

// The reset pin, the RAM at power-on and the stimulus are the part's.
TEST(CommandLineTest, ThePartsResetPinPowerOnRamAndStimulus) {
    const CommandLine plain = ParseCommandLine({"--model", "at89c2051"});
    EXPECT_EQ(plain.machine.powerOnRam, PowerOnFill{});
    EXPECT_FALSE(plain.pickPowerOnSeed);
    EXPECT_FALSE(plain.stimulus);
    EXPECT_FALSE(plain.given.button);

    const CommandLine render =
        ParseCommandLine({"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--button", "rst",
                          "--power-on-ram", "random:18446744073709551615", "--stimulus", "bench.txt"});
    EXPECT_EQ(render.machine.button, BellPin::Rst);
    EXPECT_TRUE(render.given.button);
    EXPECT_EQ(render.machine.powerOnRam, (PowerOnFill{PowerOnRam::Random, 18446744073709551615u}));
    EXPECT_FALSE(render.pickPowerOnSeed);
    EXPECT_EQ(render.stimulus, std::filesystem::path("bench.txt"));

    const CommandLine picked = ParseCommandLine({"--console", "--model", "at89c2051", "--power-on-ram=random"});
    EXPECT_EQ(picked.machine.powerOnRam.kind, PowerOnRam::Random);
    EXPECT_TRUE(picked.pickPowerOnSeed);
    EXPECT_EQ(ParseCommandLine({"--model", "at89c2051", "--power-on-ram", "random:0"}).machine.powerOnRam,
              (PowerOnFill{PowerOnRam::Random, 0}));
    EXPECT_EQ(ParseCommandLine({"--model", "at89c2051", "--power-on-ram", "random", "--power-on-ram", "zero"})
                  .pickPowerOnSeed,
              false)
        << "the last one given stands";
    EXPECT_EQ(ParseCommandLine({"--dap", "--window", "--model", "at89c2051", "--stimulus", "s.txt"}).stimulus,
              std::filesystem::path("s.txt"));
}

TEST(CommandLineTest, ConsoleWithOrWithoutAnImage) {
    EXPECT_EQ(ParseCommandLine({"--console"}).action, Action::Console);
    EXPECT_EQ(ParseCommandLine({"--dap"}).action, Action::DebugAdapter);
    EXPECT_FALSE(ParseCommandLine({"--dap"}).adapterWindow);
    const CommandLine windowed = ParseCommandLine({"--window", "fw.ihx", "--dap", "--model", "at89c2051"});
    EXPECT_EQ(windowed.action, Action::DebugAdapter);
    EXPECT_TRUE(windowed.adapterWindow);
    EXPECT_EQ(windowed.image, std::filesystem::path("fw.ihx"));
    EXPECT_EQ(windowed.machine.model, MachineModel::At89c2051);
    const CommandLine console = ParseCommandLine({"fw.ihx", "--console"});
    EXPECT_EQ(console.action, Action::Console);
    EXPECT_EQ(console.image, std::filesystem::path("fw.ihx"));
}

TEST(CommandLineTest, HelpAndVersionWinOverEverythingElse) {
    EXPECT_EQ(ParseCommandLine({"--help"}).action, Action::ShowHelp);
    EXPECT_EQ(ParseCommandLine({"fw.bin", "-h", "--bogus"}).action, Action::ShowHelp);
    EXPECT_EQ(ParseCommandLine({"--version"}).action, Action::ShowVersion);
    EXPECT_EQ(ParseCommandLine({"--version", "--help"}).action, Action::ShowVersion);
    EXPECT_EQ(ParseCommandLine({"--help", "--render"}).action, Action::ShowHelp);
}

// --power and --battery on a render of the part; --battery rings once, at
// 1 s for 0.2 s unless one press is given; --supply-current for the
// render's figures and the window.
TEST(CommandLineTest, PowerBatteryAndSupplyCurrentOnThePart) {
    const std::vector<std::string> render = {"--render", "o.wav", "--seconds", "10", "--model", "at89c2051"};
    const auto with = [&render](std::vector<std::string> more) {
        more.insert(more.begin(), render.begin(), render.end());
        return ParseCommandLine(more);
    };
    EXPECT_FALSE(with({}).power.Wanted());
    EXPECT_TRUE(with({"--power"}).power.report);

    const CommandLine battery = with({"--battery", "2500", "--rings-per-day=10"});
    ASSERT_TRUE(battery.power.battery);
    EXPECT_DOUBLE_EQ(battery.power.battery->capacityMilliampHours, 2500);
    EXPECT_EQ(battery.power.battery->ringsPerDay, 10u);
    EXPECT_FALSE(battery.power.report);
    ASSERT_EQ(battery.render.presses.size(), 1u);
    EXPECT_DOUBLE_EQ(battery.render.presses[0].start, 1);
    EXPECT_DOUBLE_EQ(battery.render.presses[0].end, 1.2);
    const CommandLine held = with({"--battery=0.5", "--rings-per-day", "0", "--press", "2:3.5"});
    ASSERT_EQ(held.render.presses.size(), 1u);
    EXPECT_DOUBLE_EQ(held.render.presses[0].start, 2);
    EXPECT_DOUBLE_EQ(held.render.presses[0].end, 3.5);
    EXPECT_EQ(held.power.battery->ringsPerDay, 0u);
    EXPECT_EQ(with({"--battery=1000000", "--rings-per-day", "100000"}).power.battery->ringsPerDay, 100'000u);

    const CommandLine supply = with({"--power", "--supply-current", "power-down=2.5,active=4"});
    EXPECT_EQ(supply.machine.supply, (SupplyOverrides{.activeMilliamps = 4, .idleMilliamps = {}, .powerDownMicroamps = 2.5}));
    EXPECT_EQ(with({"--power", "--supply-current=idle=0.001,active=100,power-down=10000"}).machine.supply,
              (SupplyOverrides{.activeMilliamps = 100, .idleMilliamps = 0.001, .powerDownMicroamps = 10'000}));
    EXPECT_EQ(ParseCommandLine({"--model", "at89c2051", "--supply-current", "idle=0.9"}).machine.supply.idleMilliamps,
              0.9)
        << "the window shows the current too";
    EXPECT_EQ(ParseCommandLine({"--dap", "--window", "--model", "at89c2051", "--supply-current", "idle=0.9"})
                  .machine.supply.idleMilliamps,
              0.9);
}

struct BadArguments {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

void PrintTo(const BadArguments& c, std::ostream* os) { *os << c.name << ": " << ::testing::PrintToString(c.args); }

class BadCommandLineTest : public ::testing::TestWithParam<BadArguments> {};

TEST_P(BadCommandLineTest, IsRefusedWithOneSentence) {
    const BadArguments& c = GetParam();
    try {
        ParseCommandLine(c.args);
        FAIL() << "accepted";
    } catch (const CommandLineError& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mistakes, BadCommandLineTest,
    ::testing::Values(
        BadArguments{"UnknownOption", {"--loud"}, "Unknown option '--loud'."},
        BadArguments{"UnknownOptionWithValue", {"--loud=3"}, "Unknown option '--loud=3'."},
        BadArguments{"UnknownShortOptions", {"-xv"}, "Unknown option '-xv'."},
        BadArguments{"OptionNamedWithThreeDashes", {"---render", "o.wav"}, "Unknown option '---render'."},
        BadArguments{"OptionNamedWithAPunctuationMark", {"-!"}, "Unknown option '-!'."},
        BadArguments{"TwoImages", {"a.bin", "b.bin"}, "Only one IMAGE may be given, but there is also 'b.bin'."},
        BadArguments{
            "ThreeImages", {"a.bin", "b.bin", "c.bin"}, "Only one IMAGE may be given, but there is also 'b.bin'."},
        BadArguments{"SecondImageAfterTheEndOfOptions",
                     {"a.bin", "--", "--loud"},
                     "Only one IMAGE may be given, but there is also '--loud'."},
        BadArguments{"RenderWithoutSeconds", {"--render", "o.wav"}, "--render needs --seconds S."},
        BadArguments{"RenderWithoutValue", {"--render"}, "--render needs a value."},
        BadArguments{"SecondsWithoutValue", {"--render", "o.wav", "--seconds"}, "--seconds needs a value."},
        BadArguments{"RenderEmpty", {"--render=", "--seconds", "1"}, "--render needs the name of a WAV file."},
        BadArguments{"SecondsWithoutRender", {"--seconds", "1"}, "--seconds only goes with --render."},
        BadArguments{"PressWithoutRender", {"--press", "0:1"}, "--press only goes with --render."},
        BadArguments{"SecondsNotANumber",
                     {"--render", "o.wav", "--seconds", "ten"},
                     "--seconds needs a number of seconds above 0 and at most 86400, not 'ten'."},
        BadArguments{"SecondsMistakenThenRight",
                     {"--render", "o.wav", "--seconds", "ten", "--seconds", "1"},
                     "--seconds needs a number of seconds above 0 and at most 86400, not 'ten'."},
        BadArguments{"SecondsZero",
                     {"--render", "o.wav", "--seconds", "0"},
                     "--seconds needs a number of seconds above 0 and at most 86400, not '0'."},
        BadArguments{"SecondsTooMany",
                     {"--render", "o.wav", "--seconds", "1e6"},
                     "--seconds needs a number of seconds above 0 and at most 86400, not '1e6'."},
        BadArguments{"PressWithoutColon",
                     {"--render", "o.wav", "--seconds", "1", "--press", "2"},
                     "--press needs START:END in seconds, such as 1.5:3, not '2'."},
        BadArguments{"PressBackwards",
                     {"--render", "o.wav", "--seconds", "1", "--press", "3:2"},
                     "--press needs 0 <= START < END <= 86400, not '3:2'."},
        BadArguments{"PressNegative",
                     {"--render", "o.wav", "--seconds", "1", "--press", "-1:2"},
                     "--press needs 0 <= START < END <= 86400, not '-1:2'."},
        BadArguments{"PressHuge",
                     {"--render", "o.wav", "--seconds", "1", "--press", "1e30:2e30"},
                     "--press needs 0 <= START < END <= 86400, not '1e30:2e30'."},
        BadArguments{"PressEndJustPastTheLongestRender",
                     {"--render", "o.wav", "--seconds", "1", "--press", "0:86400.001"},
                     "--press needs 0 <= START < END <= 86400, not '0:86400.001'."},
        BadArguments{"PressStartJustBelowZero",
                     {"--render", "o.wav", "--seconds", "1", "--press", "-0.001:1"},
                     "--press needs 0 <= START < END <= 86400, not '-0.001:1'."},
        BadArguments{"PressNotANumber",
                     {"--render", "o.wav", "--seconds", "1", "--press", "nan:1"},
                     "--press needs START:END in seconds, such as 1.5:3, not 'nan:1'."},
        BadArguments{"PressInfinite",
                     {"--render", "o.wav", "--seconds", "1", "--press", "0:inf"},
                     "--press needs START:END in seconds, such as 1.5:3, not '0:inf'."},
        BadArguments{"SecondsInfinite",
                     {"--render", "o.wav", "--seconds", "inf"},
                     "--seconds needs a number of seconds above 0 and at most 86400, not 'inf'."},
        BadArguments{"UnknownModel", {"--model", "8052"}, "--model needs designed or at89c2051, not '8052'."},
        BadArguments{"SerialOutWithoutRender",
                     {"--model", "at89c2051", "--serial-out", "s.txt"},
                     "--serial-out only goes with --render."},
        BadArguments{"SerialInOnTheDesignedMachine",
                     {"--render", "o.wav", "--seconds", "1", "--serial-in", "s.txt"},
                     "--serial-in only goes with --model at89c2051: the serial port is the AT89C2051's."},
        BadArguments{"SerialPtyOnTheDesignedMachine",
                     {"--console", "--serial-pty"},
                     "--serial-pty only goes with --model at89c2051: the serial port is the AT89C2051's."},
        BadArguments{"SerialPtyWithRender",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--serial-pty"},
                     "--serial-pty does not go with --render, which runs faster than real time: --serial-in and "
                     "--serial-out feed and keep its bytes."},
        BadArguments{"SerialPtyWithTheAdapterAlone",
                     {"--dap", "--serial-pty", "--model", "at89c2051"},
                     "--serial-pty goes with --dap only with --window: the adapter alone does not run in real time."},
        BadArguments{"SerialPtyWithAValue",
                     {"--model", "at89c2051", "--serial-pty=/dev/pts/1"},
                     "--serial-pty takes no value."},
        BadArguments{"SerialOutEmpty",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--serial-out="},
                     "--serial-out needs the name of a file."},
        BadArguments{
            "SerialInTwice",
            {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--serial-in", "a", "--serial-in", "b"},
            "--serial-in may be given only once."},
        BadArguments{"CrystalBelowTheRange",
                     {"--model", "at89c2051", "--crystal", "999"},
                     "--crystal needs a frequency in Hz from 1000 to 24000000, not '999'."},
        BadArguments{"CrystalAboveTheRange",
                     {"--model", "at89c2051", "--crystal", "24000001"},
                     "--crystal needs a frequency in Hz from 1000 to 24000000, not '24000001'."},
        BadArguments{"CrystalTooLongForAnyInteger",
                     {"--model", "at89c2051", "--crystal", "123456789012345678901234567890"},
                     "--crystal needs a frequency in Hz from 1000 to 24000000, not "
                     "'123456789012345678901234567890'."},
        BadArguments{"CrystalInMegahertz",
                     {"--model", "at89c2051", "--crystal", "12MHz"},
                     "--crystal needs a frequency in Hz from 1000 to 24000000, not '12MHz'."},
        BadArguments{"CrystalNegative",
                     {"--model", "at89c2051", "--crystal", "-12000000"},
                     "--crystal needs a frequency in Hz from 1000 to 24000000, not '-12000000'."},
        BadArguments{"CrystalEmpty",
                     {"--model", "at89c2051", "--crystal="},
                     "--crystal needs a frequency in Hz from 1000 to 24000000, not ''."},
        BadArguments{
            "CrystalOnTheDesignedMachine", {"--crystal", "12000000"}, "--crystal only goes with --model at89c2051."},
        BadArguments{"PowerWithoutRender",
                     {"--model", "at89c2051", "--power"},
                     "--power only goes with --render."},
        BadArguments{"PowerOnTheDesignedMachine",
                     {"--render", "o.wav", "--seconds", "1", "--power"},
                     "--power only goes with --model at89c2051: the supply currents are the AT89C2051's."},
        BadArguments{"BatteryOnTheDesignedMachine",
                     {"--render", "o.wav", "--seconds", "1", "--battery", "9", "--rings-per-day", "1"},
                     "--battery only goes with --model at89c2051: the supply currents are the AT89C2051's."},
        BadArguments{"BatteryWithoutRender",
                     {"--model", "at89c2051", "--battery", "9", "--rings-per-day", "1"},
                     "--battery only goes with --render."},
        BadArguments{"BatteryWithoutRings",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--battery", "2500"},
                     "--battery needs --rings-per-day N."},
        BadArguments{"RingsWithoutBattery",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--rings-per-day", "3"},
                     "--rings-per-day only goes with --battery."},
        BadArguments{"BatteryZero",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--battery", "0", "--rings-per-day", "1"},
                     "--battery needs the battery's capacity in mAh, above 0 and at most 1000000, not '0'."},
        BadArguments{"BatteryTooLarge",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--battery", "1000000.5", "--rings-per-day", "1"},
                     "--battery needs the battery's capacity in mAh, above 0 and at most 1000000, not '1000000.5'."},
        BadArguments{"BatteryInUnits",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--battery", "2500mAh", "--rings-per-day", "1"},
                     "--battery needs the battery's capacity in mAh, above 0 and at most 1000000, not '2500mAh'."},
        BadArguments{"BatteryTwice",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--battery", "1", "--battery", "2", "--rings-per-day", "1"},
                     "--battery may be given only once."},
        BadArguments{"RingsTooMany",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--battery", "9", "--rings-per-day", "100001"},
                     "--rings-per-day needs a whole number of rings from 0 to 100000, not '100001'."},
        BadArguments{"RingsNotWhole",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--battery", "9", "--rings-per-day", "2.5"},
                     "--rings-per-day needs a whole number of rings from 0 to 100000, not '2.5'."},
        BadArguments{"RingsNegative",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--battery", "9", "--rings-per-day", "-1"},
                     "--rings-per-day needs a whole number of rings from 0 to 100000, not '-1'."},
        BadArguments{"BatteryWithTwoPresses",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--battery", "9", "--rings-per-day", "1", "--press", "0:1", "--press", "2:3"},
                     "--battery measures one ring: it takes at most one --press."},
        BadArguments{"SupplyCurrentOnTheDesignedMachine",
                     {"--supply-current", "idle=1"},
                     "--supply-current only goes with --model at89c2051: the supply currents are the AT89C2051's."},
        BadArguments{"SupplyCurrentWithoutPowerOrBattery",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--supply-current", "idle=1"},
                     "--supply-current only goes with the window, or with --render and --power or --battery."},
        BadArguments{"SupplyCurrentInTheConsole",
                     {"--console", "--model", "at89c2051", "--supply-current", "idle=1"},
                     "--supply-current only goes with the window, or with --render and --power or --battery."},
        BadArguments{"SupplyCurrent_idle",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--power", "--supply-current=idle"},
                     "--supply-current needs any of active=MA, idle=MA and power-down=UA joined by commas, with active and idle from 0.001 to 100 mA and power-down from 0.01 to 10000 \u00b5A, not 'idle'."},
        BadArguments{"SupplyCurrent_idle_",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--power", "--supply-current=idle="},
                     "--supply-current needs any of active=MA, idle=MA and power-down=UA joined by commas, with active and idle from 0.001 to 100 mA and power-down from 0.01 to 10000 \u00b5A, not 'idle='."},
        BadArguments{"SupplyCurrent_idle_1_",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--power", "--supply-current=idle=1,"},
                     "--supply-current needs any of active=MA, idle=MA and power-down=UA joined by commas, with active and idle from 0.001 to 100 mA and power-down from 0.01 to 10000 \u00b5A, not 'idle=1,'."},
        BadArguments{"SupplyCurrent_sleep_1",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--power", "--supply-current=sleep=1"},
                     "--supply-current needs any of active=MA, idle=MA and power-down=UA joined by commas, with active and idle from 0.001 to 100 mA and power-down from 0.01 to 10000 \u00b5A, not 'sleep=1'."},
        BadArguments{"SupplyCurrent_idle_1_idle_2",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--power", "--supply-current=idle=1,idle=2"},
                     "--supply-current needs any of active=MA, idle=MA and power-down=UA joined by commas, with active and idle from 0.001 to 100 mA and power-down from 0.01 to 10000 \u00b5A, not 'idle=1,idle=2'."},
        BadArguments{"SupplyCurrent_active_0",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--power", "--supply-current=active=0"},
                     "--supply-current needs any of active=MA, idle=MA and power-down=UA joined by commas, with active and idle from 0.001 to 100 mA and power-down from 0.01 to 10000 \u00b5A, not 'active=0'."},
        BadArguments{"SupplyCurrent_active_100_1",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--power", "--supply-current=active=100.1"},
                     "--supply-current needs any of active=MA, idle=MA and power-down=UA joined by commas, with active and idle from 0.001 to 100 mA and power-down from 0.01 to 10000 \u00b5A, not 'active=100.1'."},
        BadArguments{"SupplyCurrent_idle_0_0009",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--power", "--supply-current=idle=0.0009"},
                     "--supply-current needs any of active=MA, idle=MA and power-down=UA joined by commas, with active and idle from 0.001 to 100 mA and power-down from 0.01 to 10000 \u00b5A, not 'idle=0.0009'."},
        BadArguments{"SupplyCurrent_power_down_0_009",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--power", "--supply-current=power-down=0.009"},
                     "--supply-current needs any of active=MA, idle=MA and power-down=UA joined by commas, with active and idle from 0.001 to 100 mA and power-down from 0.01 to 10000 \u00b5A, not 'power-down=0.009'."},
        BadArguments{"SupplyCurrent_power_down_10001",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--power", "--supply-current=power-down=10001"},
                     "--supply-current needs any of active=MA, idle=MA and power-down=UA joined by commas, with active and idle from 0.001 to 100 mA and power-down from 0.01 to 10000 \u00b5A, not 'power-down=10001'."},
        BadArguments{"SupplyCurrent_active_5mA",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--power", "--supply-current=active=5mA"},
                     "--supply-current needs any of active=MA, idle=MA and power-down=UA joined by commas, with active and idle from 0.001 to 100 mA and power-down from 0.01 to 10000 \u00b5A, not 'active=5mA'."},
        BadArguments{"SupplyCurrent_Empty",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--power", "--supply-current="},
                     "--supply-current needs any of active=MA, idle=MA and power-down=UA joined by commas, with active and idle from 0.001 to 100 mA and power-down from 0.01 to 10000 \u00b5A, not ''."},
        BadArguments{"SupplyCurrent_power_down_nan",
                     {"--render", "o.wav", "--seconds", "1", "--model", "at89c2051", "--power", "--supply-current=power-down=nan"},
                     "--supply-current needs any of active=MA, idle=MA and power-down=UA joined by commas, with active and idle from 0.001 to 100 mA and power-down from 0.01 to 10000 \u00b5A, not 'power-down=nan'."},
        BadArguments{"UnknownButton", {"--button", "p1.2"}, "--button needs p1.7, p3.2 or rst, not 'p1.2'."},
        BadArguments{"ResetButtonOnTheDesignedMachine",
                     {"--button", "rst"},
                     "--button rst only goes with --model at89c2051: the designed machine has no reset pin."},
        BadArguments{"PowerOnRamOnTheDesignedMachine",
                     {"--power-on-ram", "zero"},
                     "--power-on-ram only goes with --model at89c2051."},
        BadArguments{"PowerOnRamUnknown",
                     {"--model", "at89c2051", "--power-on-ram", "ones"},
                     "--power-on-ram needs zero, random or random:SEED with SEED from 0 to 18446744073709551615, "
                     "not 'ones'."},
        BadArguments{"PowerOnSeedTooLarge",
                     {"--model", "at89c2051", "--power-on-ram", "random:18446744073709551616"},
                     "--power-on-ram needs zero, random or random:SEED with SEED from 0 to 18446744073709551615, "
                     "not 'random:18446744073709551616'."},
        BadArguments{"PowerOnSeedMissing",
                     {"--model", "at89c2051", "--power-on-ram", "random:"},
                     "--power-on-ram needs zero, random or random:SEED with SEED from 0 to 18446744073709551615, "
                     "not 'random:'."},
        BadArguments{"PowerOnSeedNegative",
                     {"--model", "at89c2051", "--power-on-ram", "random:-1"},
                     "--power-on-ram needs zero, random or random:SEED with SEED from 0 to 18446744073709551615, "
                     "not 'random:-1'."},
        BadArguments{"StimulusOnTheDesignedMachine",
                     {"--console", "--stimulus", "s.txt"},
                     "--stimulus only goes with --model at89c2051: the pins driven from outside are the "
                     "AT89C2051's."},
        BadArguments{"StimulusTwice",
                     {"--model", "at89c2051", "--stimulus", "a.txt", "--stimulus", "b.txt"},
                     "--stimulus may be given only once."},
        BadArguments{
            "StimulusEmpty", {"--model", "at89c2051", "--stimulus="}, "--stimulus needs the name of a stimulus file."},
        BadArguments{"StimulusForTheAdapterAlone",
                     {"--dap", "--model", "at89c2051", "--stimulus", "s.txt"},
                     "--stimulus goes with --dap only with --window: the launch request names its own "
                     "(\"stimulus\")."},
        BadArguments{"TonesWithoutRender", {"--tones", "t.txt"}, "--tones only goes with --render."},
        BadArguments{"TonesWithTheConsole", {"--console", "--tones", "t.txt"}, "--tones only goes with --render."},
        BadArguments{"TonesTwice",
                     {"--render", "o.wav", "--seconds", "1", "--tones", "a.txt", "--tones=b.txt"},
                     "--tones may be given only once."},
        BadArguments{"TonesEmpty",
                     {"--render", "o.wav", "--seconds", "1", "--tones=", "fw.ihx"},
                     "--tones needs the name of a text file."},
        BadArguments{"TonesIntoTheWav",
                     {"--render", "out/o.wav", "--seconds", "1", "--tones", "./out/../out/o.wav"},
                     "--tones needs a file other than the WAV file."},
        BadArguments{"RenderTwice",
                     {"--render", "a.wav", "--render", "b.wav", "--seconds", "1"},
                     "--render may be given only once."},
        BadArguments{"ConsoleWithValue", {"--console=fw.ihx"}, "--console takes no value."},
        BadArguments{"ConsoleWithTrue", {"--console=true"}, "--console takes no value."},
        BadArguments{"ConsoleWithEmptyValue", {"--console="}, "--console takes no value."},
        BadArguments{"ConsoleAndRender",
                     {"--render", "a.wav", "--seconds", "1", "--console"},
                     "--console and --render do not go together."},
        BadArguments{"RenderAndConsole",
                     {"--console", "--render", "a.wav", "--seconds", "1"},
                     "--console and --render do not go together."},
        BadArguments{"ConsoleWithPress", {"--console", "--press", "0:1"}, "--press only goes with --render."},
        BadArguments{"DapWithImage",
                     {"--dap", "fw.ihx"},
                     "--dap takes an IMAGE only with --window: the editor's launch request names it."},
        BadArguments{"DapWithValue", {"--dap=1"}, "--dap takes no value."},
        BadArguments{"WindowWithoutDap", {"--window", "fw.ihx"}, "--window only goes with --dap."},
        BadArguments{"WindowWithValue", {"--dap", "--window=yes"}, "--window takes no value."},
        BadArguments{"DapAndConsole", {"--dap", "--console"}, "--console and --dap do not go together."},
        BadArguments{"RenderAndDap",
                     {"--render", "a.wav", "--seconds", "1", "--dap"},
                     "--dap and --render do not go together."}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace

}  // namespace vardek
