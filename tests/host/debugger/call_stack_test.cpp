// The call stack and the C variables of each frame: on frames.c as SDCC
// built it with --debug (locals in fixed places, and with --stack-auto on
// the stack), and on hand-assembled code with an interrupt frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>

#include "host/debugger/call_stack.h"
#include "host/debugger/console_commands.h"
#include "host/debugger/debugger.h"
#include "tests/host/debugger/debugger_fixture.h"
#include "host/text/hex_text.h"
#include "tests/host/host_fixture.h"
#include "host/debugger/variables.h"

namespace vardek {

namespace {

std::string FrameText(const StackFrame& frame) {
    std::string text = frame.function ? frame.function->Name() : "??";
    if (frame.line) text += ":" + std::to_string(frame.line->line);
    return text;
}

std::vector<std::string> FrameTexts(const std::vector<StackFrame>& frames) {
    std::vector<std::string> texts;
    for (const StackFrame& frame : frames) texts.push_back(FrameText(frame));
    return texts;
}

// "name = value type" for each local of a frame.
std::vector<std::string> LocalTexts(const debug_info::DebugInfo& info, const StackFrame& frame) {
    std::vector<std::string> texts;
    for (const Variable& local : LocalsOf(info, frame))
        texts.push_back(local.name + " = " + ValueText(local, info) + " " + TypeName(local.type));
    return texts;
}

#ifdef FRAMES_IHX

struct FramesBuild {
    const char* name;
    const char* image;
    bool stackAuto;
};

class FramesTest : public ::testing::TestWithParam<FramesBuild> {
protected:
    void SetUp() override {
        const auto status = debugger.LoadFile(GetParam().image);
        ASSERT_EQ(status.kind, Debugger::DebugFileStatus::Kind::Loaded) << status.text;
        debugger.AddSourceBreakpoint("frames.c", Line("scale"));
    }
    static unsigned Line(const std::string& mark) { return MarkedLine(FRAMES_SOURCE, mark); }
    static std::string At(const std::string& function, const std::string& mark) {
        return function + ":" + std::to_string(Line(mark));
    }
    const debug_info::DebugInfo& Info() const { return *debugger.DebugInfo(); }
    std::string Print(const std::vector<StackFrame>& frames, std::size_t frame, const std::string& name) const {
        return ValueText(FindVariable(Info(), &frames[frame], name), Info());
    }
    BareMachine target;
    Debugger debugger{target};
};

TEST_P(FramesTest, EachCallOfAFunctionCalledFromTwoPlaces) {
    ASSERT_EQ(debugger.Run().reason, StopReason::Breakpoint);
    std::vector<StackFrame> frames = CallStack(debugger.DebugInfo());
    EXPECT_EQ(FrameTexts(frames),
              (std::vector<std::string>{At("scale", "scale"), At("first", "first"), At("main", "main first")}));
    EXPECT_EQ(Print(frames, 0, "factor"), "2");
    EXPECT_EQ(Print(frames, 0, "base"), "100");
    EXPECT_EQ(TypeName(FindVariable(Info(), &frames[0], "base").type), "int");
    EXPECT_EQ(LocalTexts(Info(), frames[1]), (std::vector<std::string>{"offset = ? signed char"}));
    EXPECT_EQ(Print(frames, 2, "buffer"), "{1, 2, 3}");

    ASSERT_EQ(debugger.Run().reason, StopReason::Breakpoint);
    frames = CallStack(debugger.DebugInfo());
    EXPECT_EQ(FrameTexts(frames),
              (std::vector<std::string>{At("scale", "scale"), At("second", "second"), At("main", "main second")}));
    EXPECT_EQ(LocalTexts(Info(), frames[0]),
              (std::vector<std::string>{"base = -2 int", "factor = 7 unsigned char", "product = ? int"}));
    EXPECT_EQ(LocalTexts(Info(), frames[1]), (std::vector<std::string>{"wide = ? long", "p = {low = 7, high = -2} struct pair"}));
    EXPECT_EQ(Print(frames, 1, "p.low"), "7");
    EXPECT_EQ(Print(frames, 1, "p.high"), "-2");
    EXPECT_EQ(LocalTexts(Info(), frames[2]), (std::vector<std::string>{"buffer = {1, 2, 3} unsigned char [3]"}));
    EXPECT_EQ(Print(frames, 2, "buffer[2]"), "3");
    EXPECT_EQ(Print(frames, 0, "results[0]"), "197");  // first() gave 2 * 100 - 3
    EXPECT_EQ(Print(frames, 0, "calls"), "1");
}

// A value set at the second call is what the program goes on with:
// second() returns 10 * 7 + (70000 >> 16).
TEST_P(FramesTest, SettingAnArgumentChangesWhatTheProgramComputes) {
    debugger.Run();
    debugger.Run();
    const std::vector<StackFrame> frames = CallStack(debugger.DebugInfo());
    const Variable base = FindVariable(Info(), &frames[0], "base");
    EXPECT_THROW(WriteValue(base, "32768"), VariableError);
    EXPECT_THROW(WriteValue(base, "-32769"), VariableError);
    EXPECT_THROW(WriteValue(base, "ten"), VariableError);
    EXPECT_THROW(WriteValue(FindVariable(Info(), &frames[1], "p"), "1"), VariableError);        // a struct
    EXPECT_THROW(WriteValue(FindVariable(Info(), &frames[0], "product"), "1"), VariableError);  // nowhere
    EXPECT_EQ(Print(frames, 0, "base"), "-2");
    WriteValue(base, "10");
    debugger.DeleteBreakpoint(1);
    debugger.AddSourceBreakpoint("frames.c", Line("port"));
    ASSERT_EQ(debugger.Run().reason, StopReason::Breakpoint);
    const std::vector<StackFrame> end = CallStack(debugger.DebugInfo());
    EXPECT_EQ(Print(end, 0, "results[1]"), "71");
    EXPECT_EQ(Print(end, 0, "calls"), "2");
}

TEST_P(FramesTest, TheConsoleShowsTheStackAndTheLocals) {
    CommandInterpreter console(debugger);
    console.Execute("run");
    console.Execute("run");
    const std::vector<std::string> bt = console.Execute("bt").lines;
    ASSERT_EQ(bt.size(), 3u);
    EXPECT_TRUE(bt[1].starts_with("#1  0x")) << bt[1];
    EXPECT_TRUE(bt[1].ends_with(" in second at frames.c:" + std::to_string(Line("second")))) << bt[1];
    EXPECT_EQ(console.Execute("print factor").lines,
              (std::vector<std::string>{"factor = 7 (unsigned char, r7; may be stale)"}));
    EXPECT_EQ(console.Execute("frame 1").lines.front(), bt[1]);
    EXPECT_EQ(console.Execute("print p.high").lines.size(), 1u);
    EXPECT_EQ(console.Execute("set var p.high 300").lines.front().substr(0, 16), "p.high = 300 (in");
    EXPECT_EQ(
        console.Execute("set var p.low 256").lines,
        (std::vector<std::string>{"error: 256 is out of range for p.low (unsigned char), which takes 0 to 255."}));
    EXPECT_EQ(console.Execute("print factor").lines,
              (std::vector<std::string>{"error: There is no variable factor here."}));
    EXPECT_EQ(console.Execute("frame 3").lines.front().substr(0, 27), "error: The frame number 3 i");
    EXPECT_EQ(console.Execute("info locals").lines.size(), 2u);
    console.Execute("step");  // the machine moved: frame 0 again
    EXPECT_EQ(console.Execute("print factor").lines.front().substr(0, 10), "factor = 7");
}

// The same program again, its source lines said to be in again.c.
std::filesystem::path CopyAsAgain(const TemporaryFolder& folder, const std::filesystem::path& image) {
    std::ifstream cdb(std::filesystem::path(image).replace_extension(".cdb"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(cdb)), std::istreambuf_iterator<char>());
    for (std::size_t at = 0; (at = text.find("$frames.c$", at)) != std::string::npos;)
        text.replace(at, 10, "$again.c$");
    folder.Write("again.cdb", text);
    std::filesystem::copy_file(image, folder.path() / "again.ihx");
    return folder.path() / "again.ihx";
}

// The frames the console keeps are taken afresh after a load (which frees
// the functions they point into) and after an edit of pc or the stack.
TEST_P(FramesTest, TheConsoleTakesItsFramesAfreshAfterALoadOrAnEdit) {
    TemporaryFolder folder;
    const std::filesystem::path again = CopyAsAgain(folder, GetParam().image);
    const std::uint16_t mainLine = Info().ResolveLine("frames.c", Line("main first"))->addresses.front();
    const std::string setPc = "set pc " + std::to_string(mainLine);
    const auto atMain = [&](const std::string& file) {
        return "#0  " + HexText(mainLine, 4) + " in main at " + file + ":" + std::to_string(Line("main first"));
    };
    CommandInterpreter console(debugger);
    console.Execute("run");
    ASSERT_EQ(console.Execute("bt").lines.size(), 3u);
    console.Execute("set sfr 0x81 0x07");  // SP: nothing on the stack
    EXPECT_EQ(console.Execute("bt").lines.size(), 1u);
    console.Execute(setPc);
    EXPECT_EQ(console.Execute("bt").lines, std::vector<std::string>{atMain("frames.c")});
    console.Execute("load " + again.string());
    console.Execute(setPc);
    EXPECT_EQ(console.Execute("bt").lines, std::vector<std::string>{atMain("again.c")});
}

INSTANTIATE_TEST_SUITE_P(Builds, FramesTest,
                         ::testing::Values(FramesBuild{"static", FRAMES_IHX, false},
                                           FramesBuild{"stack_auto", FRAMES_STACK_AUTO_IHX, true}),
                         [](const auto& build) { return std::string(build.param.name); });

#endif

// The nested calls of debugger_fixture.h with a debug file written for
// them, stopped in an interrupt handler that interrupted inner.
constexpr std::string_view nestedDebugFile =
    "M:t\n"
    "F:G$main$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
    "F:G$outer$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
    "F:G$inner$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
    "F:G$rec$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
    "F:G$isr$0_0$0({2}DF,SV:S),C,0,0,1,1,1\n"
    "S:Lt.isr$v$1_0$1({2}SI:U),R,0,0,[r4,r5]\n"
    "S:Lt.inner$c$1_0$1({1}SC:S),E,0,0\n"
    "L:G$main$0$0:0\nL:XG$main$0$0:F\nL:G$outer$0$0:18\nL:XG$outer$0$0:1E\n"
    "L:G$inner$0$0:20\nL:XG$inner$0$0:27\nL:G$rec$0$0:30\nL:XG$rec$0$0:39\n"
    "L:G$isr$0$0:40\nL:XG$isr$0$0:42\n"
    "L:Lt.inner$c$1_0$1:44\nL:Lt.inner$k$1_0$1:45\n"
    "L:C$t.c$1$0_0$1:0\nL:C$t.c$2$0_0$1:6\nL:C$t.c$5$0_0$1:18\nL:C$t.c$6$0_0$1:1C\n"
    "L:C$t.c$9$0_0$1:20\nL:C$t.c$10$0_0$1:23\nL:C$t.c$20$0_0$1:40\n";

class InterruptFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        info = debug_info::ParseDebugFile(nestedDebugFile, "t.cdb");
        machine = MachineState{};
        const std::vector<std::uint8_t> image = nested::Image();
        std::copy(image.begin(), image.end(), machine.code);
        // main's LCALL outer, outer's ACALL inner, inner's PUSH ACC, then
        // the interrupt at 0x0023; the handler is at its RETI.
        const std::uint8_t stack[] = {0x06, 0x00, 0x1C, 0x00, 0x5A, 0x23, 0x00};
        std::copy(std::begin(stack), std::end(stack), machine.iram + 0x31);
        machine.iram[sfr::SP] = 0x37;
        machine.pc = 0x0042;
    }
    debug_info::DebugInfo info;
};

TEST_F(InterruptFrameTest, TheWalkCrossesTheInterruptAndThePushes) {
    const std::vector<StackFrame> frames = CallStack(&info);
    EXPECT_EQ(FrameTexts(frames), (std::vector<std::string>{"isr:20", "inner:10", "outer:5", "main:1"}));
    EXPECT_TRUE(frames[1].interrupted);
    EXPECT_EQ(frames[1].pc, 0x0023);
    EXPECT_EQ(frames[2].pc, nested::afterFirstInnerCall);
    EXPECT_EQ(frames[3].pc, nested::afterFirstCall);
    EXPECT_EQ(frames[0].returnSlot, 0x37);
    EXPECT_EQ(frames[1].returnSlot, 0x34);
}

// A stale return address of an earlier call to another function is not a
// frame: here inner seems called, but from the call of rec.
TEST_F(InterruptFrameTest, AStaleReturnAddressIsPassedOver) {
    const std::uint8_t stack[] = {0x0F, 0x00, 0x1C, 0x00};  // 0x000F follows "lcall rec"
    std::copy(std::begin(stack), std::end(stack), machine.iram + 0x31);
    machine.iram[sfr::SP] = 0x34;
    machine.pc = 0x0023;
    EXPECT_EQ(FrameTexts(CallStack(&info)), (std::vector<std::string>{"inner:10", "outer:5"}));
}

TEST_F(InterruptFrameTest, RegisterBankAndLinkerOnlyLocals) {
    const std::vector<StackFrame> frames = CallStack(&info);
    machine.iram[0x0C] = 0x34;  // bank 1's r4 and r5, low byte first
    machine.iram[0x0D] = 0x12;
    machine.iram[0x45] = 0x99;
    machine.iram[0x44] = 0xFF;
    EXPECT_EQ(LocalTexts(info, frames[0]), (std::vector<std::string>{"v = 4660 unsigned int"}));
    EXPECT_EQ(LocalTexts(info, frames[1]), (std::vector<std::string>{"c = -1 signed char", "k = 99 unknown"}));
    const Variable k = LocalsOf(info, frames[1]).back();
    EXPECT_EQ(StorageText(k.storage), "data 0x45");
    EXPECT_EQ(k.note, "type unknown: only its address is in the debug file");
    EXPECT_EQ(DescribeVariable(LocalsOf(info, frames[0]).front(), info), "v = 4660 (unsigned int, r4 r5; may be stale)");
}

// Functions in the last bytes of program memory, all of it PUSHes: the
// prologue search and the count of an interrupt's pushes stop at its top.
TEST(CallStackTest, FunctionsAtTheTopOfProgramMemory) {
    const debug_info::DebugInfo info = debug_info::ParseDebugFile(
        "M:t\n"
        "F:G$last$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
        "F:G$isr$0_0$0({2}DF,SV:S),C,0,0,1,1,0\n"
        "L:G$last$0$0:FFF8\nL:XG$last$0$0:FFFD\n"
        "L:G$isr$0$0:FFFE\nL:XG$isr$0$0:FFFF\n",
        "t.cdb");
    machine = MachineState{};
    std::fill(std::begin(machine.code), std::end(machine.code), 0xC0);
    machine.iram[sfr::SP] = 0x40;
    for (const std::uint16_t pc : {0xFFFA, 0xFFFF}) {
        machine.pc = pc;
        EXPECT_EQ(CallStack(&info).front().pc, pc);
    }
}

// A local's place in a --stack-auto frame wraps in 8 bits, whatever
// offset the debug file gives it.
TEST(CallStackTest, StackLocalsAreAddressedInEightBits) {
    debug_info::Symbol local;
    local.onStack = true;
    for (const auto& [offset, place] : {std::pair{-3, "stack 0x3d"}, std::pair{INT_MAX, "stack 0x3f"}}) {
        local.stackOffset = offset;
        EXPECT_EQ(StorageText(VariableOf(local, 0, 0x40).storage), place);
    }
}

TEST(CallStackTest, WithoutADebugFileOnlyThePc) {
    machine = MachineState{};
    machine.pc = 0x1234;
    const std::vector<StackFrame> frames = CallStack(nullptr);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].pc, 0x1234);
    EXPECT_EQ(frames[0].function, nullptr);
}

}  // namespace

}  // namespace vardek
