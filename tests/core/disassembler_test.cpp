// The disassembler's text, bytes and targets: the assembler forms of the
// operands, the targets the core really goes to, and the listing line.
#include <map>

#include "tests/core/core_fixture.h"
#include "core/disassembler.h"
#include "core/opcode_info.h"

namespace vardek {

namespace coretest {
namespace {

ProgramMemory Code() { return ProgramMemory(machine.code); }

DisassembledInstruction DisassembleAt(std::uint16_t at, const Bytes& bytes, const SymbolLookup& symbols = {}) {
    for (auto& b : machine.code) b = 0;
    std::uint16_t address = at;
    for (std::uint8_t b : bytes) machine.code[address++] = b;
    return Disassemble(Code(), at, symbols);
}

struct TextCase {
    Bytes bytes;
    const char* text;
    std::uint16_t at = 0x0100;
};

TEST(Disassembler, OperandsInTheAssemblersForms) {
    const TextCase cases[] = {
        {{0x74, 0x12}, "mov a,#0x12"},
        {{0xE5, 0x45}, "mov a,0x45"},
        {{0xE5, 0x90}, "mov a,P1"},
        {{0x75, 0x89, 0x11}, "mov TMOD,#0x11"},
        {{0xF5, 0xC0}, "mov 0xc0,a"},           // an SFR address the assembler has no name for
        {{0x85, 0x40, 0x30}, "mov 0x30,0x40"},  // source byte first
        {{0x85, 0xE0, 0xF0}, "mov B,ACC"},
        {{0x90, 0x12, 0x34}, "mov dptr,#0x1234"},
        {{0xD2, 0x92}, "setb P1.2"},
        {{0xA0, 0xB2}, "orl c,/P3.2"},  // a port bit by its pin, not as INT0
        {{0xC2, 0x8D}, "clr TF0"},
        {{0x92, 0xD7}, "mov CY,c"},
        {{0xD2, 0xAF}, "setb EA"},
        {{0xD2, 0xAE}, "setb 0xae"},  // IE.6: no symbol for the unused bit
        {{0x30, 0xE7, 0x10}, "jnb ACC.7,0x0113"},
        {{0xB2, 0x23}, "cpl 0x23"},  // bit 3 of RAM byte 0x24
        {{0xC3}, "clr c"},
        {{0x0D}, "inc r5"},
        {{0x27}, "add a,@r1"},
        {{0x83}, "movc a,@a+pc"},
        {{0x73}, "jmp @a+dptr"},
        {{0xE0}, "movx a,@dptr"},
        {{0xF3}, "movx @r1,a"},
        {{0x84}, "div ab"},
        {{0xA5}, ".db 0xa5"},
        {{0x22}, "ret"},
        {{0x80, 0xFE}, "sjmp 0x1234", 0x1234},
        {{0x12, 0x12, 0x34}, "lcall 0x1234"},
        {{0xE1, 0x23}, "ajmp 0x1723", 0x1000},
        {{0xBF, 0x05, 0x80}, "cjne r7,#0x05,0x0083"},
        {{0xD5, 0x30, 0xFD}, "djnz 0x30,0x0100"},
        // Targets the assembler cannot encode from here: the bytes, and the
        // instruction as a comment.
        {{0x01, 0x10}, ".db 0x01,0x10 ; ajmp 0x0810", 0x07FE},
        {{0x11, 0x10}, ".db 0x11,0x10 ; acall 0x0810", 0x07FF},
        {{0x80, 0x05}, ".db 0x80,0x05 ; sjmp 0x0005", 0xFFFE},
        {{0x60, 0x80}, ".db 0x60,0x80 ; jz 0xff82", 0x0000},
        // Straddles the top: operand bytes from 0x0000 on, and the
        // assembler's offset counted from 0x10002 still reaches 0xff82.
        {{0xB4, 0x12, 0x80}, "cjne a,#0x12,0xff82", 0xFFFF},
    };
    for (const TextCase& c : cases) {
        const DisassembledInstruction d = DisassembleAt(c.at, c.bytes);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.address, c.at) << c.text;
        ASSERT_EQ(d.length, c.bytes.size()) << c.text;
        for (std::size_t k = 0; k < c.bytes.size(); ++k) EXPECT_EQ(d.bytes[k], c.bytes[k]) << c.text << " byte " << k;
    }
}

TEST(Disassembler, CodeTargetsShowTheirLabels) {
    const std::map<std::uint16_t, std::string> labels = {{0x1234, "_main"}, {0x0005, "_tick"}};
    const SymbolLookup lookup = [&](std::uint16_t address) -> std::optional<std::string> {
        const auto it = labels.find(address);
        return it == labels.end() ? std::nullopt : std::optional(it->second);
    };
    EXPECT_EQ(DisassembleAt(0x0100, {0x12, 0x12, 0x34}, lookup).text, "lcall _main");
    EXPECT_EQ(DisassembleAt(0x1200, {0x80, 0x32}, lookup).text, "sjmp _main");
    EXPECT_EQ(DisassembleAt(0x1200, {0x80, 0x33}, lookup).text, "sjmp 0x1235");
    EXPECT_EQ(DisassembleAt(0xFFFE, {0x80, 0x05}, lookup).text, ".db 0x80,0x05 ; sjmp _tick");
    // Data addresses are not code: no label for a direct 0x05.
    EXPECT_EQ(DisassembleAt(0x0100, {0xE5, 0x05}, lookup).text, "mov a,0x05");
}

TEST(Disassembler, ListingLinesPadTheBytesToThreeColumns) {
    EXPECT_EQ(ListingLine(DisassembleAt(0x1000, {0x74, 0x12})), "1000: 74 12     mov a,#0x12");
    EXPECT_EQ(ListingLine(DisassembleAt(0x0000, {0x00})), "0000: 00        nop");
    EXPECT_EQ(ListingLine(DisassembleAt(0xABCD, {0x02, 0xAB, 0xCD})), "abcd: 02 ab cd  ljmp 0xabcd");
}

TEST(Disassembler, RangesFollowTheLengthsRoundTheTop) {
    for (auto& b : machine.code) b = 0;
    machine.code[0xFFFD] = 0x75;  // mov 0x90,#0x12 from 0xFFFD: two bytes, then one from 0x0000
    machine.code[0xFFFE] = 0x90;
    machine.code[0xFFFF] = 0x12;
    machine.code[0x0000] = 0x74;
    machine.code[0x0001] = 0x55;
    const auto listing = DisassembleRange(Code(), 0xFFFD, 3);
    ASSERT_EQ(listing.size(), 3u);
    EXPECT_EQ(listing[0].text, "mov P1,#0x12");
    EXPECT_EQ(listing[1].address, 0x0000);
    EXPECT_EQ(listing[1].text, "mov a,#0x55");
    EXPECT_EQ(listing[2].address, 0x0002);
    EXPECT_EQ(listing[2].text, "nop");
}

// Makes the branch of `opcode` taken, its tested operand byte being bit
// 0x00, #data 0x00 or (CJNE A,direct and DJNZ direct) kCounter.
constexpr std::uint8_t kCounter = 0x30;
void MakeTaken(std::uint8_t opcode) {
    std::uint8_t* iram = machine.iram;
    switch (opcode) {
    case 0x10:  // JBC
    case 0x20:  // JB
        iram[0x20] = 0x01;
        break;
    case 0x40:
        iram[sfr::PSW] = psw::CY;
        break;  // JC
    case 0x70:
        iram[sfr::ACC] = 0x01;
        break;  // JNZ
    case 0xB4:  // CJNE A,#0x00
    case 0xB5:  // CJNE A,0x30 with 0x30 holding 0
        iram[sfr::ACC] = 0x01;
        break;
    case 0xB6:
    case 0xB7:  // CJNE @Ri,#0x00
        iram[0] = iram[1] = kCounter;
        iram[kCounter] = 0x01;
        break;
    case 0xD5:
        iram[kCounter] = 2;
        break;  // DJNZ 0x30
    default:
        if (opcode >= 0xB8 && opcode <= 0xBF) std::fill(iram, iram + 8, 0x01);  // CJNE Rn,#0x00
        if (opcode >= 0xD8) std::fill(iram, iram + 8, 0x02);                    // DJNZ Rn
        break;
    }
}

bool HasCodeTarget(const OpcodeInfo& info) {
    return HasOperand(info, Operand::Rel) || HasOperand(info, Operand::Addr11) || HasOperand(info, Operand::Addr16);
}

// Every jump, call and branch, taken in the core from places that include
// page ends and both ends of memory: the disassembler's target is where pc
// goes, and its text names that address, also where it falls back to bytes.
TEST(Disassembler, TargetsAreWhereTheCoreGoes) {
    constexpr std::uint16_t places[] = {0x0000, 0x0001, 0x0100, 0x07FD, 0x07FE, 0x07FF, 0xFFFD, 0xFFFE, 0xFFFF};
    constexpr std::uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    for (int op = 0; op < 256; ++op) {
        const auto opcode = static_cast<std::uint8_t>(op);
        const OpcodeInfo& info = opcodeInfo[opcode];
        for (std::uint16_t at : places) {
            for (std::uint8_t v : values) {
                const bool offsetLast = info.length == 3 && HasOperand(info, Operand::Rel);
                const std::uint8_t tested = opcode == 0xB5 || opcode == 0xD5 ? kCounter : 0x00;
                const Bytes bytes =
                    offsetLast ? Bytes{opcode, tested, v} : Bytes{opcode, v, static_cast<std::uint8_t>(v ^ 0x5A)};
                machine = MachineState{};
                InitMachine();
                const DisassembledInstruction d = DisassembleAt(at, Bytes(bytes.begin(), bytes.begin() + info.length));
                if (!HasCodeTarget(info)) {
                    EXPECT_FALSE(d.target.has_value()) << d.text;
                    continue;
                }
                MakeTaken(opcode);
                machine.pc = at;
                ExecuteInstruction();
                ASSERT_TRUE(d.target.has_value()) << d.text;
                EXPECT_EQ(*d.target, machine.pc) << ListingLine(d);
                char address[8];
                std::snprintf(address, sizeof address, "0x%04x", machine.pc);
                EXPECT_NE(d.text.find(address), std::string::npos) << ListingLine(d);
            }
        }
    }
}

}  // namespace
}  // namespace coretest

}  // namespace vardek
