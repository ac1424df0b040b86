// The SDCC debug file reader on records as SDCC 4.2 writes them for two
// linked modules, the questions the debugger asks of it, the values of
// globals, and files it cannot use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/debugger/debug_info.h"
#include "tests/host/host_fixture.h"
#include "core/machine_state.h"
#include "host/debugger/variables.h"

namespace vardek {

namespace {

using namespace debug_info;

// Cut down from what `sdcc --debug one.c two.rel` wrote.
constexpr std::string_view twoModules = R"(M:one
F:G$main$0_0$0({2}DF,SV:S),C,0,0,0,0,0
T:Fone$s[({0}S:S$a$0_0$0({1}SC:U),Z,0,0)({1}S:S$b$0_0$0({6}DA3d,SI:S),Z,0,0)]
S:G$counter2$0_0$0({1}SC:U),E,0,0
S:G$thing$0_0$0({7}STs:S),E,0,0
S:Lone.main$many$1_0$4({6}DA6d,SC:U),E,0,0
S:Lone.main$j$1_0$4({1}SC:U),R,0,0,[r7]
S:G$P1$0_0$0({1}SC:U),I,0,0
S:G$P1_2$0_0$0({1}SX:U),J,0,0
S:G$main$0_0$0({2}DF,SV:S),C,0,0
S:G$total$0_0$0({2}SI:S),E,0,0
S:G$table$0_0$0({4}DA4d,SC:U),D,0,0
S:G$buffer$0_0$0({16}DA16d,SC:U),F,0,0
S:G$ptr$0_0$0({3}DG,SC:U),E,0,0
S:G$flag$0_0$0({1}SB0$1:U),H,0,0
M:two
F:Ftwo$helper$0_0$0({2}DF,SV:S),C,0,0,0,0,0
F:G$other$0_0$0({2}DF,SV:S),C,0,0,1,1,0
F:G$big$0_0$0({2}DF,SL:S),C,0,0,0,0,0
S:G$counter2$0_0$0({1}SC:U),E,0,0
S:Ltwo.big$a$1_0$5({4}SL:S),R,0,0,[r4,r5,r6,r7]
S:Fone$hidden$0_0$0({1}SC:U),E,0,0
Z:a record of a later SDCC
L:G$P1$0_0$0:90
L:G$counter2$0_0$0:8
L:G$thing$0_0$0:9
L:G$total$0_0$0:10
L:G$table$0_0$0:120
L:G$buffer$0_0$0:1
L:G$ptr$0_0$0:12
L:Fone$hidden$0_0$0:15
L:Lone.main$many$1_0$4:10
L:A$one$404:0
L:C$one.c$10$2_0$5:6D
L:C$one.c$6$0_0$4:6D
L:G$main$0$0:6D
L:C$one.c$11$1_0$4:7B
L:C$one.c$10$2_0$7:88
L:C$one.c$9$2_0$7:88
L:C$one.c$14$1_0$4:96
L:XG$main$0$0:96
L:C$two.c$3$0_0$2:97
L:Ftwo$helper$0$0:97
L:C$two.c$3$1_0$2:99
L:XFtwo$helper$0$0:99
L:G$other$0$0:9A
L:C$two.c$6$1_0$4:B9
L:XG$other$0$0:D8
L:G$big$0$0:D9
L:C$two.c$8$1_0$6:103
L:XG$big$0$0:103
)";

class DebugInfoTest : public ::testing::Test {
protected:
    DebugInfo info = ParseDebugFile(twoModules, "one.cdb");
};

TEST_F(DebugInfoTest, FunctionsWithTheirRangesModulesAndInterrupts) {
    EXPECT_EQ(info.modules, (std::vector<std::string>{"one", "two"}));
    ASSERT_EQ(info.functions.size(), 4u);
    const Function* main = info.FunctionNamed("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->start, 0x6D);
    EXPECT_EQ(main->end, 0x96);
    EXPECT_EQ(main->symbol.module, "one");
    const Function* helper = info.FunctionNamed("helper");
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->symbol.key.scope, Scope::File);
    EXPECT_EQ(helper->start, 0x97);
    EXPECT_EQ(helper->end, 0x99);
    const Function* other = info.FunctionNamed("other");
    EXPECT_TRUE(other->isInterrupt);
    EXPECT_EQ(other->interruptNumber, 1);
    EXPECT_EQ(info.FunctionAt(0xA0), other);
    EXPECT_EQ(info.FunctionAt(0x50), nullptr);
    EXPECT_EQ(info.LabelAt(0xD9), "big");
    EXPECT_EQ(info.LabelAt(0xDA), std::nullopt);
}

TEST_F(DebugInfoTest, SymbolsWithSpacesAddressesAndTypes) {
    const auto find = [&](std::string_view name) -> const Symbol& {
        for (const Symbol& symbol : info.symbols)
            if (symbol.key.name == name) return symbol;
        throw std::runtime_error("no symbol " + std::string(name));
    };
    const Symbol& many = find("many");
    EXPECT_EQ(many.key.scope, Scope::Local);
    EXPECT_EQ(many.key.scopeName, "one.main");
    EXPECT_EQ(many.address, 0x10);
    EXPECT_EQ(many.type.size, 6u);
    ASSERT_EQ(many.type.links.size(), 2u);
    EXPECT_EQ(many.type.links[0].kind, TypeLink::Kind::Array);
    EXPECT_EQ(many.type.links[0].count, 6u);
    EXPECT_EQ(many.type.links[1].kind, TypeLink::Kind::Char);
    EXPECT_FALSE(many.type.isSigned);

    const Symbol& a = find("a");
    EXPECT_EQ(a.space, 'R');
    EXPECT_EQ(a.registers, (std::vector<std::string>{"r4", "r5", "r6", "r7"}));
    EXPECT_TRUE(a.type.isSigned);
    EXPECT_EQ(find("ptr").type.links[0].kind, TypeLink::Kind::GenericPointer);
    EXPECT_EQ(find("flag").type.links[0].kind, TypeLink::Kind::BitField);
    EXPECT_EQ(find("flag").address, std::nullopt);
    EXPECT_EQ(find("thing").type.links[0].text, "s");

    const StructType* s = info.StructNamed("s");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->members.size(), 2u);
    EXPECT_EQ(s->members[1].offset, 1u);
    EXPECT_EQ(s->members[1].member.key.name, "b");
    EXPECT_EQ(s->members[1].member.type.links[0].count, 3u);
}

TEST_F(DebugInfoTest, GlobalsOnceWithoutFunctionsAndSfrs) {
    std::vector<std::string> names;
    for (const Symbol* symbol : info.Globals()) names.push_back(symbol->key.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"counter2", "thing", "total", "table", "buffer", "ptr", "flag", "hidden"}));
}

// Where several lines start at one address the higher is the statement;
// a function whose only line record is at its end still has that line.
TEST_F(DebugInfoTest, TheLineAtAnAddress) {
    const auto line = [&](std::uint16_t pc) {
        const auto location = info.LineAt(pc);
        return location ? LineText(*location) : std::string("none");
    };
    EXPECT_EQ(line(0x6D), "one.c:10");  // main's opening line 6 starts there too, but is no line of its body
    EXPECT_EQ(line(0x7A), "one.c:10");
    EXPECT_EQ(line(0x7B), "one.c:11");
    EXPECT_EQ(line(0x90), "one.c:9-10");  // two lines whose code starts together
    EXPECT_EQ(line(0x96), "one.c:14");
    EXPECT_EQ(line(0x98), "two.c:3");
    EXPECT_EQ(line(0xD9), "two.c:8");  // big's one line is recorded at its end
    EXPECT_EQ(line(0x9A), "two.c:6");  // other: its first line record comes later
    EXPECT_EQ(line(0x20), "none");
    EXPECT_TRUE(info.IsLineStart(0x7B));
    EXPECT_FALSE(info.IsLineStart(0x7C));
}

TEST_F(DebugInfoTest, SourceLinesResolveToTheirAddressesOrTheNextLineWithCode) {
    auto resolved = info.ResolveLine("one.c", 10);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->line, 10u);
    EXPECT_EQ(resolved->addresses, (std::vector<std::uint16_t>{0x6D, 0x88}));
    resolved = info.ResolveLine("src/one.c", 12);  // by its last component; no code on 12 or 13
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->line, 14u);
    EXPECT_EQ(resolved->addresses, (std::vector<std::uint16_t>{0x96}));
    EXPECT_FALSE(info.ResolveLine("one.c", 15));
    EXPECT_FALSE(info.ResolveLine("three.c", 1));
}

TEST_F(DebugInfoTest, GlobalValuesFromEachSpace) {
    machine = MachineState{};
    machine.iram[0x08] = 200;                                                         // counter2
    machine.iram[0x10] = 0xFB, machine.iram[0x11] = 0xFF;                             // total = -5
    machine.code[0x120] = 1, machine.code[0x123] = 4;                                 // table
    machine.xram[0x01] = 0x41;                                                        // buffer
    machine.iram[0x12] = 0x34, machine.iram[0x13] = 0x12, machine.iram[0x14] = 0x80;  // ptr
    std::vector<std::string> shown;
    for (const VariableView& view : GlobalVariables(info)) {
        shown.push_back(view.name + " " + view.space + " " + std::to_string(view.size) + " " + view.value);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "counter2 data 1 200",
                         "thing data 7 {a = 0, b = {0, 0, 0}}",
                         "total data 2 -5",
                         "table code 4 {1, 0, 0, 4}",
                         "buffer xdata 16 \"A\"",
                         "ptr data 3 code 0x1234 -> 0",
                         "flag bit 1 ?",
                         "hidden data 1 0",
                     }));
}

// CR LF, and a CR alone (an editor's line ends), end lines as LF does.
TEST_F(DebugInfoTest, EveryKindOfLineEnd) {
    for (const std::string_view end : {"\r\n", "\r"}) {
        std::string text(twoModules);
        for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += end.size())
            text.replace(at, 1, end);
        const DebugInfo read = ParseDebugFile(text, "one.cdb");
        EXPECT_EQ(read.modules, info.modules);
        EXPECT_EQ(read.functions.size(), info.functions.size());
        EXPECT_EQ(read.symbols.size(), info.symbols.size());
        EXPECT_EQ(read.lines.size(), info.lines.size());
        ASSERT_NE(read.FunctionNamed("big"), nullptr);
        EXPECT_EQ(read.FunctionNamed("big")->end, 0x103);
    }
}

// Two modules with a struct s each: each variable fits its own, and a
// member of the other struct that lies beyond a variable's bytes has no
// place in it.
TEST(StructLayoutTest, AMemberOutsideTheVariableHasNoPlace) {
    const DebugInfo info = ParseDebugFile(
        "M:a\n"
        "T:Fa$s[({0}S:S$x$0_0$0({2}SI:S),Z,0,0)({2}S:S$y$0_0$0({2}SI:S),Z,0,0)]\n"
        "S:G$big$0_0$0({4}STs:S),E,0,0\n"
        "M:b\n"
        "T:Fb$s[({0}S:S$c$0_0$0({1}SC:U),Z,0,0)]\n"
        "S:G$small$0_0$0({1}STs:S),E,0,0\n"
        "L:G$big$0_0$0:30\n"
        "L:G$small$0_0$0:34\n",
        "ab.cdb");
    machine = MachineState{};
    machine.iram[0x34] = 9;
    machine.iram[0x35] = 1;
    const Variable small = FindVariable(info, nullptr, "small");
    EXPECT_EQ(ValueText(small, info), "09");  // not by the other struct s
    std::vector<std::string> parts;
    for (const Variable& part : PartsOf(small, info)) parts.push_back(part.name + " " + ValueText(part, info));
    EXPECT_EQ(parts, (std::vector<std::string>{"x ?", "y ?"}));
}

TEST(DebugFilePathTest, BesideTheImage) {
    EXPECT_EQ(DebugFilePathFor("fw/doorbell.ihx"), std::filesystem::path("fw/doorbell.cdb"));
    EXPECT_EQ(DebugFilePathFor("doorbell.bin"), std::filesystem::path("doorbell.cdb"));
}

struct UnusableFile {
    const char* name;
    std::string text;
    const char* message;
};

class UnusableDebugFileTest : public ::testing::TestWithParam<UnusableFile> {};

TEST_P(UnusableDebugFileTest, IsRefusedWithOneSentence) {
    try {
        ParseDebugFile(GetParam().text, "x.cdb");
        FAIL() << "accepted";
    } catch (const DebugFileError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnusableDebugFileTest,
    ::testing::Values(
        UnusableFile{"Empty", "\n\n", "The debug file \"x.cdb\" holds no SDCC debug records."},
        UnusableFile{"Binary",
                     std::string("\x7f"
                                 "ELF\x02\x01",
                                 6),
                     "The debug file \"x.cdb\" is not one vardek can read: line 1 is not an SDCC debug record."},
        UnusableFile{"IntelHex", ":0100000042BD\n",
                     "The debug file \"x.cdb\" is not one vardek can read: line 1 is not an SDCC debug record."},
        UnusableFile{"BadAddress", "M:one\nL:G$x$0_0$0:8G\n",
                     "The debug file \"x.cdb\" is not one vardek can read: line 2 is a malformed L record (the "
                     "address '8G' is not a number)."},
        UnusableFile{"AddressBeyond64K", "L:C$a.c$3$0_0$1:10000\n",
                     "The debug file \"x.cdb\" is not one vardek can read: line 1 is a malformed L record (the "
                     "address 0x10000 is beyond 64 KiB)."},
        UnusableFile{"ShortLineRecord", "L:C$a.c$3:10\n",
                     "The debug file \"x.cdb\" is not one vardek can read: line 1 is a malformed L record (a line "
                     "record needs file, line, level and block)."},
        UnusableFile{"SymbolWithoutType", "S:G$x$0_0$0,E,0,0\n",
                     "The debug file \"x.cdb\" is not one vardek can read: line 1 is a malformed S record (no type "
                     "in 'G$x$0_0$0,E,0,0')."},
        UnusableFile{"UnbalancedType", "S:G$x$0_0$0({1}SC:U,E,0,0\n",
                     "The debug file \"x.cdb\" is not one vardek can read: line 1 is a malformed S record "
                     "(unbalanced parentheses)."},
        UnusableFile{"FunctionWithoutItsFields", "F:G$f$0_0$0({2}DF,SV:S),C,0,0\n",
                     "The debug file \"x.cdb\" is not one vardek can read: line 1 is a malformed F record (too few "
                     "fields)."},
        UnusableFile{"BadAddressAfterACarriageReturn", "M:one\rL:G$x$0_0$0:8G\r",
                     "The debug file \"x.cdb\" is not one vardek can read: line 2 is a malformed L record (the "
                     "address '8G' is not a number)."},
        // Crafted: a member 4 GiB into a struct of one byte, and bit-fields
        // outside the 32 bits of an int or long.
        UnusableFile{"StructMemberOutsideItsStruct",
                     "M:frames\n"
                     "T:Fframes$evil[({4294967295}S:S$m$0_0$0({1}SC:U),Z,0,0)]\n"
                     "S:Lframes.main$q$1_0$8({1}STevil:S),R,0,0,[r7]\n",
                     "The debug file \"x.cdb\" is not one vardek can read: the member m of struct evil (1 byte at "
                     "offset 4294967295) lies outside the 1 byte of q."},
        UnusableFile{"ArrayElementTooSmallForItsStruct",
                     "T:Fa$s[({0}S:S$a$0_0$0({1}SC:U),Z,0,0)({1}S:S$b$0_0$0({2}SI:S),Z,0,0)]\n"
                     "S:G$v$0_0$0({4}DA2d,STs:S),E,0,0\n",
                     "The debug file \"x.cdb\" is not one vardek can read: the member b of struct s (2 bytes at "
                     "offset 1) lies outside the 2 bytes of v."},
        UnusableFile{"BitFieldBeyondBit31", "S:G$bf$0_0$0({1}SB40$3:U),E,0,0\n",
                     "The debug file \"x.cdb\" is not one vardek can read: line 1 is a malformed S record (the bit "
                     "offset 40 is beyond bit 31)."},
        UnusableFile{"BitFieldWiderThan32", "S:G$bf$0_0$0({4}SB0$100:U),E,0,0\n",
                     "The debug file \"x.cdb\" is not one vardek can read: line 1 is a malformed S record (the bit "
                     "width 100 is not 0 to 32)."},
        UnusableFile{"TooLongLine", "M:" + std::string(maxLineBytes, 'a') + "\n",
                     "The debug file \"x.cdb\" is not one vardek can read: line 1 is longer than 65536 bytes."}),
    [](const ::testing::TestParamInfo<UnusableFile>& file) { return std::string(file.param.name); });

TEST(ReadDebugFileTest, MissingAndOversizedFilesSayWhy) {
    TemporaryFolder folder;
    const auto missing = folder.path() / "missing.cdb";
    EXPECT_THROW(
        {
            try {
                ReadDebugFile(missing);
            } catch (const DebugFileError& error) {
                EXPECT_EQ(std::string(error.what()), "The debug file \"" + missing.string() + "\" does not exist.");
                throw;
            }
        },
        DebugFileError);
    const auto huge = folder.path() / "huge.cdb";
    std::ofstream(huge) << "M:x\n";
    std::filesystem::resize_file(huge, maxFileBytes + 1);  // sparse: no disk used
    EXPECT_THROW(ReadDebugFile(huge), DebugFileError);
    EXPECT_THROW(ReadDebugFile(folder.path()), DebugFileError);
}

}  // namespace

}  // namespace vardek
