// The vardek program itself: exit statuses and messages of its command line,
// and --render giving the same file twice. None of these opens a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "tests/host/host_fixture.h"
#include "tests/support/child_process.h"

namespace vardek {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test_support::Outcome;
using Args = std::vector<std::string>;

// Its standard error joined to its output.
Outcome RunVardek(Args args, const fs::path& folder = {}) {
    args.insert(args.begin(), VARDEK_PROGRAM);
    test_support::Command command = WindowlessCommand(std::move(args));
    command.folder = folder;
    return test_support::Run(std::move(command));
}

TEST(VardekProgramTest, HelpAndVersion) {
    const Outcome version = RunVardek({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, "vardek 1.0.0.1\n");
    const Outcome help = RunVardek({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out.rfind("Usage: vardek [--serial-pty] [IMAGE]\n", 0), 0u) << help.out;
}

TEST(VardekProgramTest, BadArgumentsExitWithStatus2AndOneSentence) {
    const Outcome outcome = RunVardek({"--render", "out.wav"});
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.out, "vardek: --render needs --seconds S.\nTry 'vardek --help' for more information.\n");
}

TEST(VardekProgramTest, BadImageExitsWithStatus1NamingTheFile) {
    TemporaryFolder folder;
    const auto image = folder.Write("bad.ihx", ":0100000042BE\n:00000001FF\n");
    const Outcome outcome = RunVardek({"--render", folder.path() / "o.wav", "--seconds", "1", image});
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.out, "vardek: The firmware image \"" + image.string() +
                                  "\" is malformed at line 1: bad checksum 0xBE, expected 0xBD.\n");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "o.wav"));
    const Outcome missing = RunVardek({"--render", folder.path() / "o.wav", "--seconds", "1", folder.path() / "m.bin"});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(missing.out,
              "vardek: The firmware image \"" + (folder.path() / "m.bin").string() + "\" does not exist.\n");
}

// --render OUTPUT --seconds SECONDS, then `more`.
Args RenderInto(const fs::path& output, const std::string& seconds, const Args& more = {}) {
    Args args = {"--render", output, "--seconds", seconds};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The AT89C2051 holds 2 KiB of program memory: a longer image is refused
// before anything is written; the designed machine takes it.
TEST(VardekProgramTest, ImageLongerThanThePartsProgramMemoryIsRefused) {
    TemporaryFolder folder;
    const auto image = folder.Write("big.bin", std::string(2049, '\0'));
    const fs::path wav = folder.path() / "o.wav";
    const Outcome outcome = RunVardek(RenderInto(wav, "1", {"--model", "at89c2051", image}));
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.out,
              "vardek: The image is 2049 bytes, more than the 2048 bytes of program memory of the AT89C2051.\n");
    EXPECT_FALSE(fs::exists(wav));
    EXPECT_EQ(RunVardek(RenderInto(wav, "1", {"--model", "designed", image})).exitStatus, 0);
    const fs::path fits = folder.Write("fits.bin", std::string(2048, '\0'));
    EXPECT_EQ(RunVardek(RenderInto(wav, "1", {"--model", "at89c2051", "--crystal", "11059200", fits})).exitStatus, 0);
}

TEST(VardekProgramTest, RenderGivesTheSameBytesEveryRun) {
    TemporaryFolder folder;
    std::string firmware(toneWhilePressedFirmware.begin(), toneWhilePressedFirmware.end());
    const auto image = folder.Write("tone.bin", firmware);
    const Args common = {"--press", "0.5:1.25", "--press", "1.5:1.75", image};
    ASSERT_EQ(RunVardek(RenderInto(folder.path() / "a.wav", "2", common)).exitStatus, 0);
    Args joined = {"--render=" + (folder.path() / "b.wav").string(), "--seconds", "2"};
    joined.insert(joined.end(), common.begin(), common.end());
    ASSERT_EQ(RunVardek(joined).exitStatus, 0);
    const std::string a = ReadFileBytes(folder.path() / "a.wav");
    EXPECT_EQ(a.size(), 44u + 100 * 882);
    EXPECT_EQ(a, ReadFileBytes(folder.path() / "b.wav"));
}

TEST(VardekProgramTest, TonesFileListsWhatWasHeard) {
    TemporaryFolder folder;
    std::string firmware(toneWhilePressedFirmware.begin(), toneWhilePressedFirmware.end());
    const auto image = folder.Write("tone.bin", firmware);
    const auto tones = folder.path() / "tones.txt";
    ASSERT_EQ(RunVardek(RenderInto(folder.path() / "a.wav", "2",
                                   {"--press", "0.5:1.25", "--press", "1.5:1.75", "--tones", tones, image}))
                  .exitStatus,
              0);
    // The presses end at the next slice boundary; 207 steps a period is
    // 970,200 / 207 = 4,687.0 Hz, nearest D8.
    const std::string text = ReadFileBytes(tones);
    double frequencies[2] = {};
    ASSERT_EQ(std::sscanf(text.c_str(), "0.500 0.760 %lf D8\n1.500 0.260 %lf D8\n", &frequencies[0], &frequencies[1]),
              2)
        << text;
    for (const double frequency : frequencies) EXPECT_NEAR(frequency, 4687.0, 0.15) << text;
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

TEST(VardekProgramTest, AnUnwritableTonesFileStopsTheRenderBeforeAnythingIsWritten) {
    TemporaryFolder folder;
    const auto wav = folder.path() / "a.wav";
    const auto tones = folder.path() / "missing" / "tones.txt";
    const Outcome outcome = RunVardek(RenderInto(wav, "1", {"--tones", tones}));
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.out,
              "vardek: Cannot write the tones file \"" + tones.string() + "\": No such file or directory.\n");
    EXPECT_FALSE(std::filesystem::exists(wav));
}

TEST(VardekProgramTest, ADeviceAsOutputIsRefusedAndStaysADevice) {
    TemporaryFolder folder;
    // A node of the kernel's always-full device, like /dev/full, but one that
    // a fault here could delete without harm.
    const fs::path device = folder.path() / "full";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "mknod needs root";
    const Outcome outcome = RunVardek(RenderInto(device, "1"));
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.out,
              "vardek: Cannot write the WAV file \"" + device.string() + "\": it is not a regular file.\n");
    EXPECT_TRUE(fs::is_character_file(device));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// A 64 KiB file system at `folder`, seen only by this process and its
// children: a render of 88 KB into it fills the disk.
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& folder) : folder_(folder) {
        mounted_ = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("vardek_test", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    fs::path folder_;
    bool mounted_;
};

TEST(VardekProgramTest, AFullDiskKeepsThePreviousFileAndSaysWhy) {
    TemporaryFolder folder;
    SmallDisk disk(folder.path());
    if (!disk.mounted()) GTEST_SKIP() << "mounting a file system needs root";
    const fs::path output = folder.Write("o.wav", "the previous render");
    const Outcome outcome = RunVardek(RenderInto(output, "2"));
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.out,
              "vardek: Cannot write the WAV file \"" + output.string() + "\": No space left on device.\n");
    EXPECT_EQ(ReadFileBytes(output), "the previous render");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// The tones file waits for the WAV: a render that fails leaves both files
// as they were, whichever of them is refused.
TEST(VardekProgramTest, AFailedRenderKeepsThePreviousTonesFileToo) {
    TemporaryFolder folder;
    const fs::path tones = folder.Write("tones.txt", "the previous tones");
    const fs::path directory = folder.path() / "directory.wav";
    fs::create_directory(directory);
    Outcome outcome = RunVardek(RenderInto(directory, "1", {"--tones", tones}));
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.out,
              "vardek: Cannot write the WAV file \"" + directory.string() + "\": it is not a regular file.\n");
    EXPECT_EQ(ReadFileBytes(tones), "the previous tones");

    SmallDisk disk(folder.path());
    if (!disk.mounted()) GTEST_SKIP() << "mounting a file system needs root";
    const fs::path wav = folder.Write("o.wav", "the previous render");
    const fs::path smallTones = folder.Write("tones.txt", "the previous tones");
    outcome = RunVardek(RenderInto(wav, "2", {"--tones", smallTones}));
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.out, "vardek: Cannot write the WAV file \"" + wav.string() + "\": No space left on device.\n");
    EXPECT_EQ(ReadFileBytes(wav), "the previous render");
    EXPECT_EQ(ReadFileBytes(smallTones), "the previous tones");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

// One file under two names, or an output that is the image, would lose an
// output or the image: refused before anything is written, whichever way
// the names reach the file.
TEST(VardekProgramTest, OneFileAsTwoOutputsOrAsTheImageIsRefused) {
    struct Case {
        std::string wav;
        std::string tones;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"out.wav", "link.txt",
         "Cannot write the tones file \"link.txt\": it is the same file as the WAV file \"out.wav\"."},
        {"new.wav", "pending.txt",
         "Cannot write the tones file \"pending.txt\": it is the same file as the WAV file \"new.wav\"."},
        {"image.wav", "", "Cannot write the WAV file \"image.wav\": it is the firmware image \"tone.bin\" itself."},
        {"new.wav", "hard.txt",
         "Cannot write the tones file \"hard.txt\": it is the firmware image \"tone.bin\" itself."},
    };
    TemporaryFolder folder;
    const std::string firmware(toneWhilePressedFirmware.begin(), toneWhilePressedFirmware.end());
    folder.Write("tone.bin", firmware);
    folder.Write("out.wav", "the previous render");
    fs::create_symlink("out.wav", folder.path() / "link.txt");
    fs::create_symlink("new.wav", folder.path() / "pending.txt");  // nothing there yet
    fs::create_symlink("tone.bin", folder.path() / "image.wav");
    fs::create_hard_link(folder.path() / "tone.bin", folder.path() / "hard.txt");
    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder.path())) found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<std::string> before = names();
    for (const Case& c : cases) {
        const Args tones = c.tones.empty() ? Args{} : Args{"--tones", c.tones};
        Args args = RenderInto(c.wav, "1", tones);
        args.push_back("tone.bin");
        const Outcome outcome = RunVardek(args, folder.path());
        EXPECT_EQ(outcome.exitStatus, 1) << c.wav << " " << c.tones;
        EXPECT_EQ(outcome.out, "vardek: " + c.message + "\n");
    }
    EXPECT_EQ(names(), before);
    EXPECT_EQ(ReadFileBytes(folder.path() / "out.wav"), "the previous render");
    EXPECT_EQ(ReadFileBytes(folder.path() / "tone.bin"), firmware);
}

#ifdef SERIAL_ECHO_IMAGE
// The AT89C2051's serial line through files: the echo firmware says
// "ready" with its receiver off, then sends back what --serial-in feeds
// it, upper case. At 9600 baud from 11.0592 MHz a machine cycle is
// 1.085 us and a frame 960 of them: "ready" starts after the C start-up's
// 520 cycles and ends 6 frames later, when REN lets "hi" in; the reply to
// each byte follows it by about a frame.
TEST(VardekProgramTest, SerialInputFedAndOutputWrittenWithTheirTimes) {
    TemporaryFolder folder;
    const fs::path input = folder.Write("in.txt", "hi\n");
    const fs::path sent = folder.Write("sent.txt", "the previous render");
    const Args part = {"--model", "at89c2051", "--crystal", "11059200"};
    Args args = RenderInto(folder.path() / "o.wav", "0.1", part);
    args.insert(args.end(), {"--serial-in", input, "--serial-out", sent, SERIAL_ECHO_IMAGE});
    const Outcome outcome = RunVardek(args);
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.out;
    EXPECT_EQ(ReadFileBytes(sent), "0.000564 ready\n0.007856 HI\n");

    // An input the port cannot queue whole is refused, and nothing is written.
    const fs::path large = folder.Write("large.bin", std::string((std::size_t{1} << 20) + 1, 'x'));
    args = RenderInto(folder.path() / "o.wav", "0.1", part);
    args.insert(args.end(), {"--serial-in", large, "--serial-out", sent, SERIAL_ECHO_IMAGE});
    const Outcome refused = RunVardek(args);
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.out, "vardek: The serial input file \"" + large.string() +
                               "\" is larger than the 1 MiB the port queues (1048577 bytes).\n");
    EXPECT_EQ(ReadFileBytes(sent), "0.000564 ready\n0.007856 HI\n");

    // Nor is the output written over the WAV file or the input.
    const fs::path wav = folder.path() / "o.wav";
    const auto quoted = [](const fs::path& path) { return std::string(1, '"').append(path.string()).append(1, '"'); };
    const std::pair<fs::path, std::string> shared[] = {
        {wav, "it is the same file as the WAV file " + quoted(wav) + "."},
        {input, "it is the serial input file " + quoted(input) + " itself."},
    };
    for (const auto& [output, reason] : shared) {
        args = RenderInto(wav, "0.1", part);
        args.insert(args.end(), {"--serial-in", input, "--serial-out", output, SERIAL_ECHO_IMAGE});
        EXPECT_EQ(RunVardek(args).out,
                  "vardek: Cannot write the serial output file " + quoted(output) + ": " + reason + "\n");
    }
    EXPECT_EQ(ReadFileBytes(input), "hi\n");
}
#endif

#if defined(POLLED_PRINTF_IMAGE) && defined(SIGROK_CLI)
// What sigrok's UART decoder reads on TXD (P3.1) of a Value Change Dump, as text.
std::string DecodedTxd(const fs::path& vcd) {
    const Outcome decoded = test_support::Run(test_support::Command{
        {SIGROK_CLI, "-I", "vcd:downsample=100", "-i", vcd.string(), "-P", "uart:rx=p3_1:baudrate=9600:format=ascii",
         "-A", "uart=rx-data"}});
    EXPECT_EQ(decoded.exitStatus, 0) << decoded.out;
    std::string text;
    std::istringstream lines(decoded.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos) text += line.substr(colon + 2) == "[0A]" ? "\n" : line.substr(colon + 2);
    }
    return text;
}

bool ConvertsToFst(const fs::path& vcd) {
    return test_support::Run(test_support::Command{{VCD2FST, vcd.string(), (vcd.string() + ".fst")}}).exitStatus == 0;
}

// The printf firmware's line on TXD at 9600 baud, written by --render --vcd
// and by the console's vcd start/stop, decoded by sigrok as a real reader
// would; GTKWave's converter takes both files.
TEST(VardekProgramTest, APinsDumpCarriesTheSerialLineForSigrokAndGtkwave) {
    TemporaryFolder folder;
    const Args part = {"--model", "at89c2051", "--crystal", "11059200"};
    const fs::path rendered = folder.Write("render.vcd", "the previous dump");
    Args args = RenderInto(folder.path() / "o.wav", "0.1", part);
    args.insert(args.end(), {"--vcd", rendered, POLLED_PRINTF_IMAGE});
    const Outcome outcome = RunVardek(args);
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.out;
    EXPECT_EQ(DecodedTxd(rendered), "ding 2051 dong\n");
    EXPECT_TRUE(ConvertsToFst(rendered));

    const fs::path script = folder.Write("pins.txt", "vcd start console.vcd\nrun-for 0.1\nvcd stop\n");
    Args console = {"--console", "--script", script};
    console.insert(console.end(), part.begin(), part.end());
    console.push_back(POLLED_PRINTF_IMAGE);
    const Outcome ran = RunVardek(console, folder.path());
    ASSERT_EQ(ran.exitStatus, 0) << ran.out;
    EXPECT_EQ(DecodedTxd(folder.path() / "console.vcd"), "ding 2051 dong\n");
    EXPECT_TRUE(ConvertsToFst(folder.path() / "console.vcd"));

    // The dump is an output like the others: never written over the WAV file.
    args = RenderInto(folder.path() / "o.wav", "0.1", part);
    args.insert(args.end(), {"--vcd", folder.path() / "o.wav", POLLED_PRINTF_IMAGE});
    EXPECT_EQ(RunVardek(args).exitStatus, 1);
    EXPECT_EQ(ReadFileBytes(rendered).substr(0, 5), "$date");
}
#endif

#ifdef SIGROK_CLI
// The built-in doorbell on the designed machine, whose dump counts 970,200
// steps a second: sigrok's timing decoder measures the speaker's half
// periods on p1_2, and the first note's frequency from them is the one the
// tones file hears, within 0.5 %.
TEST(VardekProgramTest, APinsDumpOfTheDesignedMachineCarriesTheTonesPeriod) {
    TemporaryFolder folder;
    const fs::path dump = folder.path() / "bell.vcd";
    const fs::path tones = folder.path() / "tones.txt";
    Args args = RenderInto(folder.path() / "o.wav", "0.4", {"--press", "0:0.1", "--tones", tones, "--vcd", dump});
    ASSERT_EQ(RunVardek(args).exitStatus, 0);
    const Outcome decoded = test_support::Run(test_support::Command{
        {SIGROK_CLI, "-I", "vcd:downsample=100", "-i", dump.string(), "-P", "timing:data=p1_2", "-A", "timing=time"}});
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.out;
    std::istringstream lines(decoded.out);
    double halfPeriods = 0;
    int count = 0;
    for (std::string line; std::getline(lines, line) && count < 200; ++count)
        halfPeriods += std::stod(line.substr(line.find(": ") + 2));  // "timing-1: 979.200 μs (1.021 kHz)"
    ASSERT_EQ(count, 200);
    std::istringstream firstTone(ReadFileBytes(tones));  // "0.000 0.500 510.6 C5"
    double start = 0, duration = 0, heard = 0;
    firstTone >> start >> duration >> heard;
    EXPECT_NEAR(1e6 / (2 * halfPeriods / count), heard, heard * 0.005);
}
#endif

#ifdef EDGE_COUNTER_IMAGE
// The lines of a --serial-out file without their times.
std::vector<std::string> SentTexts(const fs::path& sent) {
    std::vector<std::string> texts;
    std::istringstream lines(ReadFileBytes(sent));
    for (std::string line; std::getline(lines, line);) texts.push_back(line.substr(line.find(' ') + 1));
    return texts;
}

// The counter firmware answers each byte on RXD with the falling edges T0
// has seen: a 1 kHz clock for a quarter second makes 250, two edges by
// hand two more, and 2 kHz for 0.1 s another 200; the file is out of order.
TEST(VardekProgramTest, AStimulusClocksAndDrivesThePinsOfARender) {
    TemporaryFolder folder;
    const fs::path stimulus = folder.Write("bench.txt",
                                           "# T0 clocked, then driven by hand\n"
                                           "0     clock t0 1000\n"
                                           "0.25  pin t0 1\n"
                                           "0.3   serial \"?\"\n"
                                           "0.42  pin t0 0\n"
                                           "0.41  pin t0 1\n"
                                           "0.4   pin t0 0\n"
                                           "0.43  pin p3.4 free\n"
                                           "0.5   serial \"?\"\n"
                                           "0.6   clock T0 2000\n"
                                           "0.7   pin t0 free\n"
                                           "0.8   serial \"?\"\n");
    const fs::path sent = folder.path() / "sent.txt";
    Args args = RenderInto(folder.path() / "o.wav", "1", {"--model", "at89c2051", "--crystal", "11059200"});
    args.insert(args.end(), {"--stimulus", stimulus, "--serial-out", sent, EDGE_COUNTER_IMAGE});
    const Outcome outcome = RunVardek(args);
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.out;
    EXPECT_EQ(SentTexts(sent), (std::vector<std::string>{"00250", "00252", "00452"}));

    // A bad line is refused before anything runs or is written.
    const fs::path bad = folder.Write("bad.txt", "0 clock t0 1000\n\n0.5 analog p1.0 9\n");
    args = RenderInto(folder.path() / "bad.wav", "1", {"--model", "at89c2051", "--stimulus", bad, EDGE_COUNTER_IMAGE});
    const Outcome refused = RunVardek(args);
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.out, "vardek: " + bad.string() +
                               ":3: expected volts from 0.00 to 5.00, or free, after the pin, found \"9\"\n");
    EXPECT_FALSE(fs::exists(folder.path() / "bad.wav"));
}

// The power-down doorbell with its button on RST: each press resets the
// part, and the ring count in RAM survives it.
TEST(VardekProgramTest, AButtonOnTheResetPinKeepsTheRingCountInRam) {
    TemporaryFolder folder;
    const fs::path sent = folder.path() / "sent.txt";
    Args args = RenderInto(folder.path() / "o.wav", "1",
                           {"--model", "at89c2051", "--crystal", "11059200", "--button", "rst", "--press", "0.2:0.3",
                            "--press", "0.5:0.52", "--serial-out", sent, RING_COUNT_IMAGE});
    const Outcome outcome = RunVardek(args);
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.out;
    EXPECT_EQ(SentTexts(sent), (std::vector<std::string>{"ring 0", "ring 1", "ring 2"}));

    // A stimulus presses it as the presses do.
    const fs::path stimulus = folder.Write("presses.txt", "0.2 press\n0.3 release\n0.5 press\n0.5001 release\n");
    args = RenderInto(folder.path() / "o.wav", "1",
                      {"--model", "at89c2051", "--crystal", "11059200", "--button", "rst", "--stimulus", stimulus,
                       "--serial-out", sent, RING_COUNT_IMAGE});
    ASSERT_EQ(RunVardek(args).exitStatus, 0);
    EXPECT_EQ(SentTexts(sent), (std::vector<std::string>{"ring 0", "ring 1", "ring 2"}));
}
#endif

// Polls `condition` until it holds; false if it still does not after a
// limit meant only to end a broken test.
template <typename Condition>
bool Eventually(Condition condition) {
    for (int tries = 0; tries < 6000; ++tries, std::this_thread::sleep_for(10ms)) {
        if (condition()) return true;
    }
    return false;
}

class InterruptedRenderTest : public ::testing::TestWithParam<int> {};

// A day's render takes minutes; it is stopped as soon as its new file
// exists beside the previous one.
TEST_P(InterruptedRenderTest, LeavesThePreviousFileAndNoOtherAndEndsByTheSignal) {
    const int signal = GetParam();
    TemporaryFolder folder;
    const fs::path output = folder.Write("o.wav", "the previous render");
    const auto entries = [&] { return std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()); };
    test_support::Child vardek(test_support::Command({VARDEK_PROGRAM, "--render", output, "--seconds", "86400"}));
    ASSERT_TRUE(vardek.started()) << vardek.startError();
    ASSERT_TRUE(Eventually([&] { return entries() == 2; })) << "no new file beside the output";
    ASSERT_TRUE(vardek.Signal(signal));
    const Outcome outcome = vardek.Wait();
    EXPECT_EQ(outcome.signal, signal) << outcome.out << outcome.err;
    EXPECT_EQ(ReadFileBytes(output), "the previous render");
    EXPECT_EQ(entries(), 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRenderTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& testCase) { return std::string(sigabbrev_np(testCase.param)); });

#if !VARDEK_HAS_WINDOW
TEST(VardekProgramTest, WithoutAWindowRunningWindowedSaysSoAndFails) {
    TemporaryFolder folder;
    const auto image =
        folder.Write("tone.bin", std::string(toneWhilePressedFirmware.begin(), toneWhilePressedFirmware.end()));
    const Outcome outcome = RunVardek({image});
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.out, "vardek: this build has no window; use --render OUT.wav --seconds S.\n");
}
#endif

}  // namespace

}  // namespace vardek
