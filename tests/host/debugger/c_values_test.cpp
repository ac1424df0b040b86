// C values as the Watch, the Locals, the adapter and the console show them:
// on values.c as SDCC built it with --debug (arrays, structs, each kind of
// pointer, chars, a bit, a bit-field, a float), and on a hand-written debug
// file for what a program seldom holds (long arrays, deep nesting, a
// pointer to itself, unknown generic pointer spaces, pdata).
#include <gtest/gtest.h>

#include "host/debugger/console_commands.h"
#include "host/debugger/call_stack.h"
#include "host/debugger/debugger.h"
#include "host/debugger/variables.h"
#include "host/text/hex_text.h"
#include "tests/host/debugger/debugger_fixture.h"

namespace vardek {

namespace {

struct ShownValue {
    std::string name;
    std::string value;
};

std::string GlobalValue(const debug_info::DebugInfo& info, const std::string& name) {
    for (const VariableView& view : GlobalVariables(info))
        if (view.name == name) return view.value;
    return "missing";
}

}  // namespace

#ifdef VALUES_IHX

class CValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto status = debugger.LoadFile(VALUES_IHX);
        ASSERT_EQ(status.kind, Debugger::DebugFileStatus::Kind::Loaded) << status.text;
        debugger.AddSourceBreakpoint("values.c", MarkedLine(VALUES_SOURCE, "look"));
        ASSERT_EQ(debugger.Run().reason, StopReason::Breakpoint);
    }
    const debug_info::DebugInfo& Info() const { return *debugger.DebugInfo(); }
    // Where the linker put a global, as a pointer to it shows it.
    std::string At(const std::string& name, int offset = 0) const {
        for (const debug_info::Symbol* symbol : Info().Globals()) {
            if (symbol->key.name != name || !symbol->address) continue;
            const int digits = symbol->space == 'F' || symbol->space == 'D' || symbol->space == 'C' ? 4 : 2;
            return std::string(debug_info::SpaceName(symbol->space == 'D' ? 'C' : symbol->space)) + " " +
                   HexText(*symbol->address + static_cast<unsigned>(offset), digits);
        }
        return "no " + name;
    }
    BareMachine target;
    Debugger debugger{target};
};

TEST_F(CValuesTest, GlobalsOfEveryKind) {
    const std::vector<ShownValue> expected = {
        {"results", "{197, -13, 0}"},
        {"corner", "{x = 1, y = 2}"},
        {"slots", "{0, 300}"},
        {"greeting", "\"ding dong\""},
        {"deep", "\"z\""},
        {"tuneName", At("greeting") + " -> \"ding dong\""},
        {"message", At("greeting") + " -> \"ding dong\""},
        {"slot", At("slots", 2) + " -> 300"},
        {"near", At("results") + " -> 197"},
        {"deeper", At("deep") + " -> \"z\""},
        {"nearest", At("way") + " -> {x = -1, y = 1000}"},
        {"handler", "code " + HexText(*Info().FunctionNamed("ring")->start, 4) + " <ring>"},
        {"nothing", "NULL"},
        {"letter", "65 'A'"},
        {"bell", "7"},
        {"chimed", "?"},  // SDCC writes no linker record of a bit's address
        {"level", "1.5"},
        // A pointer inside a struct shows its place alone.
        {"way", "{start = {x = -1, y = 1000}, next = " + At("corner") + ", steps = {4, 5}, loud = 1, volume = 6}"},
    };
    for (const ShownValue& value : expected) EXPECT_EQ(GlobalValue(Info(), value.name), value.value) << value.name;
}

TEST_F(CValuesTest, LocalsAndTheConsoleShowTheSameValues) {
    const std::vector<StackFrame> frames = CallStack(debugger.DebugInfo());
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(ValueText(FindVariable(Info(), &frames[0], "here"), Info()), "{x = 3, y = 1000}");
    EXPECT_EQ(ValueText(FindVariable(Info(), &frames[0], "way.steps"), Info()), "{4, 5}");
    // The parts of a pointer's target are followed once a part is the whole.
    EXPECT_EQ(ValueText(FindVariable(Info(), &frames[0], "way.next"), Info()), At("corner") + " -> {x = 1, y = 2}");
    CommandInterpreter console(debugger);
    EXPECT_EQ(console.Execute("print here").lines.front(), "here = {x = 3, y = 1000} (struct point, " +
                                                               StorageText(FindVariable(Info(), &frames[0], "here").storage) +
                                                               ")");
}

#endif

// A hand-written program's globals, all in data from 0x30.
constexpr std::string_view oddities =
    "M:h\n"
    "T:Fh$node[({0}S:S$value$0_0$0({1}SC:S),Z,0,0)({1}S:S$next$0_0$0({3}DG,STnode:S),Z,0,0)]\n"
    "S:G$many$0_0$0({20}DA20d,SC:U),E,0,0\n"
    "S:G$quote$0_0$0({1}SC:U),E,0,0\n"
    "S:G$paged$0_0$0({1}DP,SC:U),E,0,0\n"
    "S:G$odd$0_0$0({3}DG,SC:U),E,0,0\n"
    "S:G$head$0_0$0({4}STnode:S),E,0,0\n"
    "S:G$list$0_0$0({3}DG,STnode:S),E,0,0\n"
    "S:G$nested$0_0$0({1}DA1d,DA1d,DA1d,DA1d,DA1d,DA1d,SC:U),E,0,0\n"
    "S:G$text$0_0$0({2}DC,SC:U),E,0,0\n"
    "S:G$lost$0_0$0({2}DX,STnowhere:S),E,0,0\n"
    "S:G$rang$0_0$0({1}SB0$1:U),H,0,0\n"
    "S:G$grid$0_0$0({512}DA16d,DA16d,SI:S),F,0,0\n"
    "S:G$sloc0$0_0$0({1}SB0$0:S),E,0,0\n"  // SDCC's temporary for a bit: a field of no bits
    "L:G$many$0_0$0:30\n"
    "L:G$quote$0_0$0:44\n"
    "L:G$paged$0_0$0:45\n"
    "L:G$odd$0_0$0:46\n"
    "L:G$head$0_0$0:49\n"
    "L:G$list$0_0$0:4D\n"
    "L:G$nested$0_0$0:50\n"
    "L:G$text$0_0$0:51\n"
    "L:G$lost$0_0$0:53\n"
    "L:G$rang$0_0$0:3\n"
    "L:G$grid$0_0$0:1000\n"
    "L:G$sloc0$0_0$0:55\n";

TEST(CValueLimitsTest, WhatAProgramSeldomHolds) {
    const debug_info::DebugInfo info = debug_info::ParseDebugFile(oddities, "h.cdb");
    machine = MachineState{};
    for (std::uint8_t i = 0; i < 20; ++i) machine.iram[0x30 + i] = i;
    machine.iram[0x44] = '\'';
    machine.iram[0x45] = 0x10, machine.iram[0xA0] = 0x02, machine.xram[0x0210] = 7;  // P2 picks the page
    machine.iram[0x46] = 0x34, machine.iram[0x47] = 0x12, machine.iram[0x48] = 0x20;  // no space has 0x20
    machine.iram[0x49] = 5, machine.iram[0x4A] = 0x49, machine.iram[0x4C] = 0x40;     // head.next = &head
    machine.iram[0x4D] = 0x49, machine.iram[0x4F] = 0x40;                             // list = &head
    machine.iram[0x51] = 0x00, machine.iram[0x52] = 0x01;                             // text -> code 0x0100
    for (int i = 0; i < 40; ++i) machine.code[0x100 + i] = 'a';
    machine.iram[0x53] = 0x02;
    machine.iram[0x20] = 0x08;  // bit 3
    machine.iram[0x55] = 0xff;
    const std::vector<ShownValue> expected = {
        {"many", "{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, ...}"},
        {"quote", "39 '\\''"},
        {"paged", "xdata 0x0210 -> 7"},
        {"odd", "0x201234"},
        {"head", "{value = 5, next = data 0x49}"},
        {"list", "data 0x49 -> {value = 5, next = data 0x49}"},
        {"nested", "{{{{{...}}}}}"},
        {"text", "code 0x0100 -> \"" + std::string(32, 'a') + "\"..."},
        {"lost", "xdata 0x0002"},  // no layout for its struct: no size to read
        {"rang", "1"},
        {"sloc0", "0"},
    };
    for (const ShownValue& value : expected) EXPECT_EQ(GlobalValue(info, value.name), value.value) << value.name;
    // SDCC's temporary for a bit is a field of no bits: it holds 0 alone.
    const Variable spill = FindVariable(info, nullptr, "sloc0");
    EXPECT_NO_THROW(WriteValue(spill, "0"));
    EXPECT_THROW(WriteValue(spill, "1"), VariableError);
    EXPECT_EQ(machine.iram[0x55], 0xff);
    // Sixteen rows of sixteen: cut short once the text is long.
    const std::string row = "{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}";
    std::string rows = "{" + row;
    while (rows.size() <= 512) rows += ", " + row;
    EXPECT_EQ(GlobalValue(info, "grid"), rows + ", ...}");
}

}  // namespace vardek
