// The stimulus file: its grammar, the order of its events, each bad line
// refused with its number and what was wrong.
#include <gtest/gtest.h>

#include <fstream>

#include "host/run/stimulus.h"

namespace vardek {

namespace {

using Kind = StimulusEvent::Kind;

TEST(StimulusTest, ReadsEveryKindOfEvent) {
    const auto events = ParseStimulus(
        "# a bench for the doorbell\n"
        "\n"
        "0     pin p3.4 0\n"
        "0.25  pin INT1 free   # the button let go\n"
        "0.5   analog ain1 2.75\n"
        "0.5   analog p1.0 free\n"
        "1     press\n"
        "1.2   release\r\n"
        "2     serial \"ding # dong\\r\\n\\x41\"\n"
        "3e0   clock t0 1000\n",
        "bench.txt");
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[0].kind, Kind::Pin);
    EXPECT_EQ(events[0].pin, (PortPin{3, 4}));
    EXPECT_EQ(events[0].drive, OutsideDrive::Low);
    EXPECT_EQ(events[1].pin, (PortPin{3, 3}));
    EXPECT_EQ(events[1].drive, OutsideDrive::None);
    EXPECT_EQ(events[2].kind, Kind::Analog);
    EXPECT_EQ(events[2].pin, (PortPin{1, 1}));
    EXPECT_EQ(events[2].volts, 2.75);
    EXPECT_EQ(events[3].volts, std::nullopt);
    EXPECT_EQ(events[4].kind, Kind::Press);
    EXPECT_EQ(events[5].kind, Kind::Release);
    EXPECT_EQ(events[5].seconds, 1.2);
    EXPECT_EQ(events[6].kind, Kind::Serial);
    EXPECT_EQ(std::string(events[6].bytes.begin(), events[6].bytes.end()), "ding # dong\r\nA");
    EXPECT_EQ(events[7].kind, Kind::Clock);
    EXPECT_EQ(events[7].pin, (PortPin{3, 4}));
    EXPECT_EQ(events[7].hertz, 1000);
    EXPECT_EQ(events[7].seconds, 3);
}

// Out of order in the file, in order of time after; events at one time
// keep the order of their lines.
TEST(StimulusTest, SortsByTimeKeepingTheOrderOfEventsAtOneTime) {
    const auto events = ParseStimulus("2 release\n1 pin p1.7 0\n0 press\n1 pin p1.7 1\n", "s.txt");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, Kind::Press);
    EXPECT_EQ(events[1].drive, OutsideDrive::Low);
    EXPECT_EQ(events[2].drive, OutsideDrive::High);
    EXPECT_EQ(events[3].kind, Kind::Release);
}

TEST(StimulusTest, AFileOfNothingButCommentsHasNoEvents) {
    EXPECT_TRUE(ParseStimulus("", "s.txt").empty());
    EXPECT_TRUE(ParseStimulus("# nothing\n   \n\t# still nothing", "s.txt").empty());
}

struct BadLine {
    const char* text;
    const char* message;
};

TEST(StimulusTest, RefusesABadLineWithItsNumberAndWhatWasWrong) {
    const BadLine cases[] = {
        {"0 pin p3.4 2", "s.txt:1: expected 0, 1 or free after the pin, found \"2\""},
        {"0 pin p3.4", "s.txt:1: expected 0, 1 or free after the pin, found the end of the line"},
        {"0 pin p3.6 1",
         "s.txt:1: expected a pin (p1.0-p1.7, p3.0-p3.5, p3.7, int0, int1, t0, t1, rxd, txd, ain0 or ain1) "
         "after pin, found \"p3.6\""},
        {"-1 press", "s.txt:1: expected a time from 0 to 86400 seconds, found \"-1\""},
        {"86401 press", "s.txt:1: expected a time from 0 to 86400 seconds, found \"86401\""},
        {"nan press", "s.txt:1: expected a time from 0 to 86400 seconds, found \"nan\""},
        {"1s press", "s.txt:1: expected a time from 0 to 86400 seconds, found \"1s\""},
        {"pin p3.4 0", "s.txt:1: expected a time from 0 to 86400 seconds, found \"pin\""},
        {"1",
         "s.txt:1: expected pin, analog, press, release, serial or clock after the time, found the end of "
         "the line"},
        {"1 Press",
         "s.txt:1: expected pin, analog, press, release, serial or clock after the time, found "
         "\"Press\""},
        {"1 press now", "s.txt:1: expected the end of the line after the event, found \"now\""},
        {"1 analog p1.2 1", "s.txt:1: expected p1.0 (ain0) or p1.1 (ain1) after analog, found \"p1.2\""},
        {"1 analog p1.0 5.01", "s.txt:1: expected volts from 0.00 to 5.00, or free, after the pin, found \"5.01\""},
        {"1 analog p1.0 -0.1", "s.txt:1: expected volts from 0.00 to 5.00, or free, after the pin, found \"-0.1\""},
        {"1 serial ding", "s.txt:1: expected a string in double quotes after serial, found \"ding\""},
        {"1 serial \"ding", "s.txt:1: the string after serial has no closing quote"},
        {"1 serial \"ding\\\"", "s.txt:1: the string after serial has no closing quote"},
        {"1 serial \"\\q\"", "s.txt:1: the string after serial holds an unknown or incomplete escape"},
        {"1 serial \"a\" \"b\"", "s.txt:1: expected the end of the line after the event, found \"\"b\"\""},
        {"1 clock t0 0", "s.txt:1: expected a frequency above 0 and at most 1000000 Hz after the pin, found \"0\""},
        {"1 clock t0 1000001",
         "s.txt:1: expected a frequency above 0 and at most 1000000 Hz after the pin, found \"1000001\""},
        {"1 clock p9.9 10",
         "s.txt:1: expected a pin (p1.0-p1.7, p3.0-p3.5, p3.7, int0, int1, t0, t1, rxd, txd, ain0 or ain1) "
         "after clock, found \"p9.9\""},
    };
    for (const BadLine& bad : cases) {
        SCOPED_TRACE(bad.text);
        try {
            ParseStimulus(bad.text, "s.txt");
            ADD_FAILURE() << "accepted";
        } catch (const StimulusError& error) {
            EXPECT_EQ(std::string(error.what()), bad.message);
        }
    }
}

TEST(StimulusTest, TheLineNumberCountsCommentsAndBlankLines) {
    try {
        ParseStimulus("# bench\n\n0 press\n0.5 pin p3.4 2\n", "stimulus.txt");
        ADD_FAILURE() << "accepted";
    } catch (const StimulusError& error) {
        EXPECT_EQ(std::string(error.what()), "stimulus.txt:4: expected 0, 1 or free after the pin, found \"2\"");
    }
}

TEST(StimulusTest, AFileIsBoundedBeforeItIsRead) {
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "stimulus_test";
    std::filesystem::create_directories(folder);
    const std::filesystem::path big = folder / "big.txt";
    {
        std::ofstream out(big);
        out << std::string(maxStimulusFileBytes + 1, '#');
    }
    try {
        ReadStimulusFile(big);
        ADD_FAILURE() << "accepted";
    } catch (const StimulusError& error) {
        EXPECT_EQ(std::string(error.what()), "The stimulus file \"" + big.string() +
                                                 "\" is larger than the 1 MiB a stimulus file may hold (1048577 "
                                                 "bytes).");
    }
    EXPECT_THROW(ReadStimulusFile(folder / "missing.txt"), StimulusError);
    EXPECT_THROW(ReadStimulusFile(folder), StimulusError);
}

}  // namespace

}  // namespace vardek
