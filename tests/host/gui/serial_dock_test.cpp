// The Serial dock: the rows it builds of a byte stream as the bytes come,
// and the dock in the running window on SDCC programs for the AT89C2051
// that print through the serial port and echo what they receive.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <sstream>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "core/serial_port.h"
#include "host/gui/debug_ui.h"
#include "host/gui/layout_switch.h"
#include "host/gui/serial_dock.h"
#include "host/run/serial_pty.h"
#include "host/image/image_file.h"
#include "host/run/live_debug_session.h"
#include "host/run/machine_run.h"
#include "host/text/serial_text.h"
#include "tests/host/gui/gui_fixture.h"

namespace vardek {

namespace {

struct RowsCase {
    const char* name;
    SerialView view;
    std::vector<std::string> deliveries;
    // What each delivery gives: the open row again, then the rows it starts.
    std::vector<std::vector<std::string>> rows;
};

std::string Repeated(const std::string& text, std::size_t times) {
    std::string repeated;
    for (std::size_t k = 0; k < times; ++k) repeated += text;
    return repeated;
}

std::vector<std::string> RowsOf(SerialRows& rows, const std::string& bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    return rows.Add({data, bytes.size()});
}

}  // namespace

TEST(SerialRows, ShowEachRowOnceItClosesAndTheOpenOneAgainAsItGrows) {
    const std::string longLine(SerialRows::longestTextRow, 'a');
    const std::string crAtTheCut = longLine.substr(1) + "\r";
    const std::vector<RowsCase> cases = {
        {"a line end split between deliveries ends the line",
         SerialView::Text,
         {"ab", "c\r", "\nd"},
         {{"ab"}, {"abc\\x0d"}, {"abc", "d"}}},
        {"a line end closes the row, the next one open and empty",
         SerialView::Text,
         {"one\n", "\n", "\x01two\x7f"},
         {{"one", ""}, {"", ""}, {"\\x01two\\x7f"}}},
        {"a long line is cut", SerialView::Text, {longLine + "bc"}, {{longLine, "bc"}}},
        {"but not after a CR, which may begin its line end",
         SerialView::Text,
         {crAtTheCut, "\nz"},
         {{crAtTheCut.substr(0, 511) + "\\x0d"}, {crAtTheCut.substr(0, 511), "z"}}},
        {"nor within a CR LF, but within a run of CRs",
         SerialView::Text,
         {crAtTheCut + "\nz", std::string(600, '\r')},
         {{crAtTheCut.substr(0, 511), "z"}, {std::string("z").append(Repeated("\\x0d", 511)), Repeated("\\x0d", 89)}}},
        {"hex rows of sixteen, the open one again",
         SerialView::Hex,
         {"0123456789", "abcdefghij"},
         {{"00000000: 30 31 32 33 34 35 36 37 38 39                    0123456789"},
          {"00000000: 30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66  0123456789abcdef",
           "00000010: 67 68 69 6a                                      ghij"}}},
        {"hex rows close exactly at sixteen bytes",
         SerialView::Hex,
         {"0123456789abcdef"},
         {{"00000000: 30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66  0123456789abcdef", ""}}},
    };
    for (const RowsCase& c : cases) {
        SerialRows rows(c.view);
        for (std::size_t k = 0; k < c.deliveries.size(); ++k)
            EXPECT_EQ(RowsOf(rows, c.deliveries[k]), c.rows[k]) << c.name << ", delivery " << k;
    }
}

TEST(SerialRows, NumberTheHexRowsFromTheFirstByteTheyShow) {
    SerialRows rows(SerialView::Hex, 0x123456);
    EXPECT_EQ(RowsOf(rows, "A"), std::vector<std::string>{"00123456: 41" + std::string(45, ' ') + "  A"});
}

namespace {

// "A" in mode 0 over and over on a 12 MHz crystal, about 80 kB a second:
// MOV A,#'A'; MOV SBUF,A; JNB TI,$; CLR TI; SJMP back to MOV SBUF.
const std::vector<std::uint8_t> sendingAs = {0x74, 0x41, 0xF5, 0x99, 0x30, 0x99, 0xFD, 0xC2, 0x99, 0x80, 0xF7};

// The alphabet and a line end at 9600 8N1 from 11.0592 MHz, over and over:
// timer 1 and the port set up as uart_9600.h does (the receiver off),
// then MOV A,#'A'; MOV SBUF,A; JNB TI,$; CLR TI; INC A; CJNE A,#'Z'+1,
// back to MOV SBUF; MOV SBUF,#'\n'; JNB TI,$; CLR TI; SJMP back to MOV A.
const std::vector<std::uint8_t> sendingTheAlphabet = {
    0x75, 0x89, 0x20, 0x75, 0x8D, 0xFD, 0x75, 0x8B, 0xFD, 0x75, 0x98, 0x40, 0xD2, 0x8E, 0x74, 0x41, 0xF5, 0x99, 0x30,
    0x99, 0xFD, 0xC2, 0x99, 0x04, 0xB4, 0x5B, 0xF5, 0x75, 0x99, 0x0A, 0x30, 0x99, 0xFD, 0xC2, 0x99, 0x80, 0xE9};

// A dock of its own on a machine stepped here slice by slice, faster than
// real time.
class KeptOutputTest : public ::testing::Test {
protected:
    void SetUp() override { Start(sendingAs, 12'000'000); }
    void Start(std::span<const std::uint8_t> image, std::uint32_t crystalHz) {
        StartAfresh();
        run.Start(image, MachineSetup{MachineModel::At89c2051, crystalHz});
        dock.show();
    }
    void RunOneSlice(bool polling) {
        std::array<std::uint8_t, samplesPerSlice> samples{};
        run.StepSlice(samples);
        if (polling) dock.Poll();
    }
    void RunUntilSent(std::uint64_t bytes, bool polling) {
        while (SerialSentSince(~std::uint64_t{0}).next < bytes) RunOneSlice(polling);
    }
    std::size_t BytesShown() const {
        const QString text = dock.terminalText();
        return static_cast<std::size_t>(text.count(u'A'));
    }
    QString DroppedText() const {
        const auto* dropped = dock.findChild<QLabel*>("serialDropped");
        return dropped->isHidden() ? QString() : dropped->text();
    }

    MachineRun run;
    SerialDock dock{run};
};

}  // namespace

TEST_F(KeptOutputTest, KeepsWhatThePortKeepsAndSaysWhatItDropped) {
    RunUntilSent(serialOutputKept + serialOutputKept / 2, true);
    dock.PollAtOnce();
    const std::uint64_t sent = SerialSentSince(~std::uint64_t{0}).next;
    EXPECT_LE(BytesShown(), serialOutputKept);
    EXPECT_GE(BytesShown(), serialOutputKept / 2);
    EXPECT_EQ(DroppedText().toStdString(), DroppedOutputText(sent - BytesShown()));
    EXPECT_TRUE(dock.terminalText().startsWith(QString(static_cast<qsizetype>(SerialRows::longestTextRow), u'A') + u'\n'));

    dock.findChild<QPushButton*>("serialClear")->click();
    EXPECT_EQ(DroppedText(), "");
}

// Counted against the clock the test itself took, so that a slow machine
// only allows more.
TEST_F(KeptOutputTest, BringsTheViewUpToDateAtMostTenTimesASecondWhileRunning) {
    int changes = 0;
    QObject::connect(dock.findChild<QPlainTextEdit*>()->document(), &QTextDocument::contentsChanged,
                     [&] { ++changes; });
    Start(sendingTheAlphabet, 11'059'200);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 350) RunOneSlice(true);
    const qint64 elapsed = clock.elapsed();
    EXPECT_GE(changes, 1);
    EXPECT_LE(changes, elapsed * SerialDock::viewsPerSecond / 1000 + 1);
    dock.PollAtOnce();
    const std::uint64_t sent = SerialSentSince(~std::uint64_t{0}).next;
    ASSERT_LT(sent, serialOutputKept) << "the dock dropped some, and built its view again";
    EXPECT_EQ(static_cast<std::uint64_t>(dock.terminalText().size()), sent);
}

// Not polled while more than the port keeps went out: what it shows is
// what the port kept, the rest said to be dropped.
TEST_F(KeptOutputTest, SaysWhatThePortDroppedBetweenTwoLooks) {
    RunUntilSent(100, true);
    RunUntilSent(serialOutputKept + 1000, false);
    dock.PollAtOnce();
    const std::uint64_t sent = SerialSentSince(~std::uint64_t{0}).next;
    EXPECT_EQ(BytesShown(), serialOutputKept);
    EXPECT_EQ(DroppedText().toStdString(), DroppedOutputText(sent - serialOutputKept));
}

#if defined(POLLED_PRINTF_IMAGE) && defined(SERIAL_ECHO_IMAGE)

namespace {

const std::filesystem::path polledPrintf(POLLED_PRINTF_IMAGE);  // "ding 2051 dong\n" once at 9600 8N1
const std::filesystem::path serialEcho(SERIAL_ECHO_IMAGE);      // "ready\n", then each byte back, upper case
constexpr std::uint32_t uartCrystalHz = 11'059'200;
constexpr int generousMs = 20'000;  // a loaded machine runs the window slowly

SerialDock& Dock() { return Frame().serialDock(); }
template <typename T>
T& In(const char* name) {
    return *Dock().findChild<T*>(QString::fromLatin1(name));
}

void CloseAsTheUserDoes() {
    QCloseEvent close;
    QApplication::sendEvent(&Frame(), &close);
}

class SerialDockTest : public ::testing::Test {
protected:
    void TearDown() override { App().ExitInstance(); }

    static void StartOnThePart(const std::filesystem::path& image, std::uint32_t crystalHz = uartCrystalHz) {
        StartAfresh();
        App().InitInstance(LoadImage(image), MachineSetup{MachineModel::At89c2051, crystalHz}, {},
                           GivenSetup{.model = true, .crystal = true});
    }
    static bool WaitForText(const QString& text) {
        return QTest::qWaitFor([&] { return Dock().terminalText() == text; }, generousMs);
    }
};

}  // namespace

TEST_F(SerialDockTest, ShowsItselfAtTheFirstByteWithTheTextAndTheRate) {
    StartOnThePart(polledPrintf);
    EXPECT_TRUE(Dock().isHidden());
    EXPECT_EQ(Frame().dockWidgetArea(&Dock()), Qt::BottomDockWidgetArea);
    ASSERT_TRUE(QTest::qWaitFor([] { return Dock().isVisible(); }, generousMs));
    EXPECT_TRUE(Dock().toggleViewAction()->isChecked());
    ASSERT_TRUE(WaitForText("ding 2051 dong\n")) << Dock().terminalText().toStdString();
    EXPECT_EQ(Dock().rateText(), "9600 8N1");
    EXPECT_FALSE(Dock().warnsOfTheRate());
    EXPECT_TRUE(In<QLabel>("serialDropped").isHidden());
    EXPECT_TRUE(In<QLabel>("serialStatus").text().isEmpty());
}

// TH1 = 0xFD on a 12 MHz crystal.
TEST_F(SerialDockTest, WarnsOfARateNoTerminalExpects) {
    StartOnThePart(polledPrintf, 12'000'000);
    ASSERT_TRUE(QTest::qWaitFor([] { return Dock().isVisible(); }, generousMs));
    ASSERT_TRUE(QTest::qWaitFor([] { return Dock().warnsOfTheRate(); }, generousMs));
    EXPECT_EQ(Dock().rateText(), "10417 baud: 8.5 % off 9600");
    EXPECT_EQ(In<QLabel>("serialWarning").text(),
              "More than 2 % off 9600 baud; a terminal at a standard rate reads garbage");
}

TEST_F(SerialDockTest, ShowsTheBytesInHexAndClears) {
    StartOnThePart(polledPrintf);
    ASSERT_TRUE(WaitForText("ding 2051 dong\n"));
    In<QCheckBox>("serialHex").setChecked(true);
    EXPECT_EQ(Dock().terminalText(),
              "00000000: 64 69 6e 67 20 32 30 35 31 20 64 6f 6e 67 0a     ding 2051 dong.");
    In<QCheckBox>("serialHex").setChecked(false);
    EXPECT_EQ(Dock().terminalText(), "ding 2051 dong\n");
    In<QPushButton>("serialClear").click();
    EXPECT_EQ(Dock().terminalText(), "");

    // What comes after a clear starts a terminal afresh.
    Frame().debugUi().resetAction->trigger();
    ASSERT_TRUE(WaitForText("ding 2051 dong\n"));
}

// The port numbers its bytes afresh at every reset: the dock follows, and
// shows the output of each run after the one before, as a terminal would.
TEST_F(SerialDockTest, ShowsTheOutputOfEachRunAfterTheOneBefore) {
    StartOnThePart(polledPrintf);
    ASSERT_TRUE(WaitForText("ding 2051 dong\n"));
    Frame().debugUi().resetAction->trigger();
    EXPECT_TRUE(WaitForText("ding 2051 dong\nding 2051 dong\n")) << Dock().terminalText().toStdString();
}

// Hidden, the dock takes nothing and does not come back by itself; shown
// again, it has what the port kept.
TEST_F(SerialDockTest, HiddenByTheUserStaysHiddenAndCatchesUpWhenShown) {
    StartOnThePart(polledPrintf);
    ASSERT_TRUE(WaitForText("ding 2051 dong\n"));
    Dock().toggleViewAction()->trigger();
    ASSERT_TRUE(Dock().isHidden());
    Frame().debugUi().resetAction->trigger();
    ASSERT_TRUE(QTest::qWaitFor([] { return SerialSentSince(~std::uint64_t{0}).next == 15; }, generousMs));
    QTest::qWait(200);  // ten refreshes of the running machine
    EXPECT_TRUE(Dock().isHidden());
    EXPECT_EQ(Dock().terminalText(), "ding 2051 dong\n");
    Dock().toggleViewAction()->trigger();
    EXPECT_EQ(Dock().terminalText(), "ding 2051 dong\nding 2051 dong\n");
}

// The breakpoint falls in the first slice, which the running refresh never
// sees: the stop itself shows what was sent.
TEST_F(SerialDockTest, AStopShowsWhatWasSentUpToIt) {
    StartOnThePart(polledPrintf);
    const std::vector<std::uint8_t>& code = Frame().debugSession().debugger().Image().bytes;
    const std::vector<std::uint8_t> setP1Done = {0x75, 0x90, 0xA5};  // MOV P1,#0xA5 after the text
    const auto found = std::search(code.begin(), code.end(), setP1Done.begin(), setP1Done.end());
    ASSERT_NE(found, code.end());
    Frame().debugSession().debugger().AddCodeBreakpoint(static_cast<std::uint16_t>(found - code.begin()));
    ASSERT_TRUE(QTest::qWaitFor([] { return Frame().debugSession().paused(); }, generousMs));
    QApplication::processEvents();
    EXPECT_TRUE(Dock().isVisible());
    EXPECT_EQ(Dock().terminalText(), "ding 2051 dong\n");
}

TEST_F(SerialDockTest, TheInputLineReachesTheFirmwareWithItsLineEnding) {
    StartOnThePart(serialEcho);
    ASSERT_TRUE(WaitForText("ready\n"));
    QLineEdit& input = In<QLineEdit>("serialInput");
    QComboBox& ending = In<QComboBox>("serialLineEnding");
    EXPECT_EQ(ending.currentText(), "LF");

    ending.setCurrentText("CR LF");
    input.setText("ab\\x01");
    QTest::keyClick(&input, Qt::Key_Return);
    EXPECT_EQ(input.text(), "");
    EXPECT_TRUE(WaitForText("ready\nAB\\x01\n")) << Dock().terminalText().toStdString();

    ending.setCurrentText("No line ending");
    input.setText("c");
    In<QPushButton>("serialSend").click();
    EXPECT_TRUE(WaitForText("ready\nAB\\x01\nC"));

    // A line that cannot be read is kept, and nothing of it sent.
    input.setText("d\\q");
    QTest::keyClick(&input, Qt::Key_Return);
    EXPECT_EQ(input.text(), "d\\q");
    EXPECT_EQ(SerialInputWaiting(), 0u);
    EXPECT_EQ(In<QLabel>("serialStatus").text(),
              "Not sent: the line has an escape C does not know or one left unfinished.");
    QTest::keyClick(&input, Qt::Key_Backspace);
    EXPECT_EQ(In<QLabel>("serialStatus").text(), "");
}

TEST_F(SerialDockTest, SaysWhenTheFirmwareIsNotListening) {
    StartOnThePart(polledPrintf);  // its receiver stays on, but it never reads
    ASSERT_TRUE(WaitForText("ding 2051 dong\n"));
    Frame().debugUi().pauseAction->trigger();
    machine.iram[sfr::SCON] = 0x40;  // mode 1, REN off
    In<QLineEdit>("serialInput").setText("x");
    In<QPushButton>("serialSend").click();
    EXPECT_EQ(In<QLabel>("serialStatus").text(), "2 bytes wait for RXD: the receiver is off (REN = 0)");
}

TEST_F(SerialDockTest, ShowsThePseudoTerminalJoinedToThePort) {
    StartOnThePart(polledPrintf);
    Dock().ShowPseudoTerminal("/dev/pts/5");
    EXPECT_EQ(In<QLabel>("serialPseudoTerminal").text(), "Pseudo-terminal: /dev/pts/5");
    EXPECT_FALSE(In<QLabel>("serialPseudoTerminal").isHidden());
}

// The run's own pseudo-terminal, as --serial-pty joins it, is named while the dock shows.
TEST_F(SerialDockTest, NamesThePseudoTerminalOfTheRun) {
    StartOnThePart(polledPrintf);
    std::ostringstream notices;
    Frame().run().JoinTerminal(std::make_unique<SerialPty>(notices));
    const QString name = QString::fromStdString(Frame().run().terminal()->name());
    ASSERT_TRUE(WaitForText("ding 2051 dong\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return In<QLabel>("serialPseudoTerminal").text() == "Pseudo-terminal: " + name; },
                                generousMs))
        << In<QLabel>("serialPseudoTerminal").text().toStdString();
    Frame().run().JoinTerminal(nullptr);
}

// MOV SBUF,#'A' over and over: a plain byte on the designed machine.
TEST_F(SerialDockTest, TheDesignedMachineNeverShowsItAndSaysItHasNoPort) {
    StartAfresh();
    FirmwareImage image;
    image.bytes = {0x75, 0x99, 0x41, 0x80, 0xFB};
    App().InitInstance(image);
    ASSERT_TRUE(QTest::qWaitFor([] { return machine.steps > 100'000; }, generousMs));
    QTest::qWait(100);
    EXPECT_TRUE(Dock().isHidden());
    Dock().toggleViewAction()->trigger();
    EXPECT_EQ(Dock().rateText(),
              "The designed machine has no serial port; the AT89C2051 has one (Machine menu).");
    EXPECT_FALSE(In<QLineEdit>("serialInput").isEnabled());
}

// Its place and visibility are the window's, kept as the other docks' are.
TEST_F(SerialDockTest, IsPutBackAfterARestartAndResetLayoutHidesIt) {
    StartOnThePart(polledPrintf);
    ASSERT_TRUE(WaitForText("ding 2051 dong\n"));
    CloseAsTheUserDoes();
    App().ExitInstance();
    App().InitInstance(CountingFirmware());  // the designed machine: it does not show itself there
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    EXPECT_TRUE(Dock().isVisible());
    Frame().debugUi().layouts().Reset();
    EXPECT_TRUE(Dock().isHidden());
}

#endif

}  // namespace vardek
