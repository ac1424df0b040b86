// Speed of the instruction step: ExecuteInstruction then TickTimers, as the
// run loop calls them, 19,404 steps (one 20 ms slice) per iteration, so the
// time per iteration is what a slice costs out of its 20 ms.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "machine.h"
#include "timers.h"

namespace {

constexpr int stepsPerSlice = 19404;

using Image = std::array<std::uint8_t, 0x60>;

constexpr Image Assemble(std::initializer_list<std::uint8_t> program,
                         std::initializer_list<std::uint8_t> table) {
    Image image{};
    std::size_t at = 0;
    for (std::uint8_t byte : program) image[at++] = byte;
    at = 0x40;
    for (std::uint8_t byte : table) image[at++] = byte;
    return image;
}

// A doorbell tone player: timer 0 times each half period, the firmware
// polls TF0, toggles the speaker and counts half periods per note.
//   0000 75 89 01     MOV  TMOD,#01h     timer 0, 16-bit
//   0003 90 00 40     MOV  DPTR,#0040h   reload values, high byte first
//   0006 7A 00        MOV  R2,#00h       table offset of the note
//   0008 EA     note: MOV  A,R2
//   0009 93           MOVC A,@A+DPTR
//   000A FD           MOV  R5,A
//   000B EA           MOV  A,R2
//   000C 04           INC  A
//   000D 93           MOVC A,@A+DPTR
//   000E FE           MOV  R6,A
//   000F 7C 20        MOV  R4,#20h       half periods per note
//   0011 D2 8C        SETB TR0
//   0013 8D 8C  half: MOV  TH0,R5
//   0015 8E 8A        MOV  TL0,R6
//   0017 30 8D FD wait: JNB TF0,wait
//   001A C2 8D        CLR  TF0
//   001C B2 92        CPL  P1.2          speaker
//   001E DC F3        DJNZ R4,half
//   0020 0A           INC  R2
//   0021 0A           INC  R2
//   0022 53 02 1F     ANL  02h,#1Fh      R2 wraps over the 16 notes
//   0025 80 E1        SJMP note
// The table holds 65,536 minus the half period in steps of C5 to D7.
constexpr Image tonePlayer = [] {
    constexpr int halfPeriods[] = {927, 826, 736, 695, 619, 551, 491, 464,
                                   413, 368, 328, 309, 276, 245, 219, 206};
    std::array<std::uint8_t, 32> table{};
    for (std::size_t i = 0; i < 16; ++i) {
        const int reload = 65536 - halfPeriods[i];
        table[2 * i] = static_cast<std::uint8_t>(reload >> 8);
        table[2 * i + 1] = static_cast<std::uint8_t>(reload);
    }
    Image image = Assemble({0x75, 0x89, 0x01, 0x90, 0x00, 0x40, 0x7A, 0x00, 0xEA, 0x93,
                            0xFD, 0xEA, 0x04, 0x93, 0xFE, 0x7C, 0x20, 0xD2, 0x8C, 0x8D,
                            0x8C, 0x8E, 0x8A, 0x30, 0x8D, 0xFD, 0xC2, 0x8D, 0xB2, 0x92,
                            0xDC, 0xF3, 0x0A, 0x0A, 0x53, 0x02, 0x1F, 0x80, 0xE1},
                           {});
    for (std::size_t i = 0; i < table.size(); ++i) image[0x40 + i] = table[i];
    return image;
}();

// A busier mix: a software delay loop of a few steps per note, so that most
// steps are branches whose outcome changes often.
//   0000 75 89 01     MOV  TMOD,#01h
//   0003 D2 8C        SETB TR0
//   0005 90 00 40     MOV  DPTR,#0040h
//   0008 7A 00        MOV  R2,#00h
//   000A EA     note: MOV  A,R2
//   000B 93           MOVC A,@A+DPTR
//   000C FB           MOV  R3,A
//   000D DB FE  wait: DJNZ R3,wait
//   000F B2 92        CPL  P1.2
//   0011 30 8D F6     JNB  TF0,note
//   0014 C2 8D        CLR  TF0
//   0016 0A           INC  R2
//   0017 53 02 0F     ANL  02h,#0Fh
//   001A 80 EE        SJMP note
constexpr Image shortDelayLoop =
    Assemble({0x75, 0x89, 0x01, 0xD2, 0x8C, 0x90, 0x00, 0x40, 0x7A, 0x00, 0xEA, 0x93, 0xFB, 0xDB,
              0xFE, 0xB2, 0x92, 0x30, 0x8D, 0xF6, 0xC2, 0x8D, 0x0A, 0x53, 0x02, 0x0F, 0x80, 0xEE},
             {9, 8, 7, 6, 9, 11, 12, 14, 16, 18, 20, 22, 7, 5, 13, 10});

void RunSlices(benchmark::State& state, const Image& image) {
    InitMachine();
    LoadCodeBytes(image);
    for (auto _ : state) {
        for (int step = 0; step < stepsPerSlice; ++step) {
            ExecuteInstruction();
            TickTimers();
        }
        benchmark::ClobberMemory();
    }
    const double steps = static_cast<double>(state.iterations()) * stepsPerSlice;
    state.counters["steps/s"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
}

void TonePlayerSlices(benchmark::State& state) { RunSlices(state, tonePlayer); }
void ShortDelayLoopSlices(benchmark::State& state) { RunSlices(state, shortDelayLoop); }

BENCHMARK(TonePlayerSlices)->Unit(benchmark::kMicrosecond);
BENCHMARK(ShortDelayLoopSlices)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
