// Speed of the instruction core as the run loop drives it, one 20 ms slice
// per iteration (core_slices.h); the counter is instructions per second.
// The time per iteration is what a slice costs out of its 20 ms. The
// part's loops run with the serial port idle, and once more while the
// firmware sends a byte every millisecond. The tone players and the serial
// sender, whose pins change most, run once more with the pin record on,
// its changes taken after each slice as a Value Change Dump's writer takes
// them; the Counted cases count every instruction and its time, as coverage
// and the profile do. Each of these runs the program and slices of the
// plain case named without "Recorded" or "Counted": tools/bench_costs.py
// compares the two.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "bench/core_slices.h"
#include "core/instruction_counts.h"
#include "core/machine.h"
#include "core/pin_record.h"
#include "core/run_machine.h"
#include "core/serial_port.h"

namespace vardek {

namespace {

using core_slices::Samples;

using Image = std::array<std::uint8_t, 0x100>;

constexpr void Place(Image& image, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) image[at++] = byte;
}

// 16 notes from C5 up, as half periods in steps (970,200 a second).
constexpr int halfPeriods[16] = {927, 826, 736, 695, 619, 551, 491, 464, 413, 368, 328, 309, 276, 245, 219, 206};

// Timer 0 reload values (high byte first) for the notes, less `frozen`
// steps during which the firmware stops the timer to reload it.
constexpr void PlaceReloadTable(Image& image, std::size_t at, int frozen) {
    for (int period : halfPeriods) {
        const int reload = 65536 - (period - frozen);
        image[at++] = static_cast<std::uint8_t>(reload >> 8);
        image[at++] = static_cast<std::uint8_t>(reload);
    }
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
constexpr Image tonePlayer = [] {
    Image image{};
    Place(image, 0x00, {0x75, 0x89, 0x01, 0x90, 0x00, 0x40, 0x7A, 0x00, 0xEA, 0x93, 0xFD, 0xEA, 0x04,
                        0x93, 0xFE, 0x7C, 0x20, 0xD2, 0x8C, 0x8D, 0x8C, 0x8E, 0x8A, 0x30, 0x8D, 0xFD,
                        0xC2, 0x8D, 0xB2, 0x92, 0xDC, 0xF3, 0x0A, 0x0A, 0x53, 0x02, 0x1F, 0x80, 0xE1});
    PlaceReloadTable(image, 0x40, 0);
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
constexpr Image shortDelayLoop = [] {
    Image image{};
    Place(image, 0x00, {0x75, 0x89, 0x01, 0xD2, 0x8C, 0x90, 0x00, 0x40, 0x7A, 0x00, 0xEA, 0x93, 0xFB, 0xDB,
                        0xFE, 0xB2, 0x92, 0x30, 0x8D, 0xF6, 0xC2, 0x8D, 0x0A, 0x53, 0x02, 0x0F, 0x80, 0xEE});
    Place(image, 0x40, {9, 8, 7, 6, 9, 11, 12, 14, 16, 18, 20, 22, 7, 5, 13, 10});
    return image;
}();

// The play loop of the doorbell firmware, as its C compiler lays it out:
// timer 0 times the half periods of the tone, timer 1 (mode 2) the beat,
// and one pass polls both flags and the 16-bit tick count of the note.
//   0000 75 81 3F       MOV  SP,#3Fh
//   0003 75 89 21       MOV  TMOD,#21h      timer 1 mode 2, timer 0 mode 1
//   0006 75 8D 1F       MOV  TH1,#1Fh       225 counts a tick
//   0009 75 8B 1F       MOV  TL1,#1Fh
//   000C D2 8E          SETB TR1
//   000E 90 00 80       MOV  DPTR,#0080h    reload values, high byte first
//   0011 7A 00          MOV  R2,#00h
//   0013 EA      entry: MOV  A,R2
//   0014 93             MOVC A,@A+DPTR
//   0015 F5 30          MOV  30h,A          reload, high
//   0017 F5 8C          MOV  TH0,A
//   0019 EA             MOV  A,R2
//   001A 04             INC  A
//   001B 93             MOVC A,@A+DPTR
//   001C F5 31          MOV  31h,A          reload, low
//   001E F5 8A          MOV  TL0,A
//   0020 7E 40          MOV  R6,#40h        R7:R6 = 320 ticks a note
//   0022 7F 01          MOV  R7,#01h
//   0024 C2 8D          CLR  TF0
//   0026 D2 8C          SETB TR0
//   0028 30 8D 07 poll: JNB  TF0,tick
//   002B B2 92          CPL  P1.2           speaker
//   002D C2 8D          CLR  TF0
//   002F 12 00 60       LCALL advance
//   0032 30 8F 07 tick: JNB  TF1,count
//   0035 C2 8F          CLR  TF1
//   0037 1E             DEC  R6
//   0038 BE FF 01       CJNE R6,#0FFh,count
//   003B 1F             DEC  R7
//   003C EE      count: MOV  A,R6
//   003D 4F             ORL  A,R7
//   003E 70 E8          JNZ  poll
//   0040 C2 8C          CLR  TR0
//   0042 0A             INC  R2
//   0043 0A             INC  R2
//   0044 53 02 1F       ANL  02h,#1Fh       R2 wraps over the 16 notes
//   0047 80 CA          SJMP entry
//   0060 C2 8C  advance:CLR  TR0            add the reload to the running count
//   0062 E5 8A          MOV  A,TL0
//   0064 25 31          ADD  A,31h
//   0066 F5 8A          MOV  TL0,A
//   0068 E5 8C          MOV  A,TH0
//   006A 35 30          ADDC A,30h
//   006C F5 8C          MOV  TH0,A
//   006E D2 8C          SETB TR0
//   0070 22             RET
constexpr Image doorbellPlayLoop = [] {
    Image image{};
    Place(image, 0x00, {0x75, 0x81, 0x3F, 0x75, 0x89, 0x21, 0x75, 0x8D, 0x1F, 0x75, 0x8B, 0x1F, 0xD2, 0x8E, 0x90,
                        0x00, 0x80, 0x7A, 0x00, 0xEA, 0x93, 0xF5, 0x30, 0xF5, 0x8C, 0xEA, 0x04, 0x93, 0xF5, 0x31,
                        0xF5, 0x8A, 0x7E, 0x40, 0x7F, 0x01, 0xC2, 0x8D, 0xD2, 0x8C, 0x30, 0x8D, 0x07, 0xB2, 0x92,
                        0xC2, 0x8D, 0x12, 0x00, 0x60, 0x30, 0x8F, 0x07, 0xC2, 0x8F, 0x1E, 0xBE, 0xFF, 0x01, 0x1F,
                        0xEE, 0x4F, 0x70, 0xE8, 0xC2, 0x8C, 0x0A, 0x0A, 0x53, 0x02, 0x1F, 0x80, 0xCA});
    Place(image, 0x60,
          {0xC2, 0x8C, 0xE5, 0x8A, 0x25, 0x31, 0xF5, 0x8A, 0xE5, 0x8C, 0x35, 0x30, 0xF5, 0x8C, 0xD2, 0x8C, 0x22});
    PlaceReloadTable(image, 0x80, 7);
    return image;
}();

// The short delay loop on the part with its serial port at work: timer 0
// times 1 ms at 12 MHz (1,000 machine cycles, reloaded by the firmware),
// and each time one byte goes out at 10,417 baud from timer 1.
//   0000 75 89 21       MOV  TMOD,#21h      timer 1 mode 2, timer 0 mode 1
//   0003 75 8D FD       MOV  TH1,#0FDh
//   0006 75 8B FD       MOV  TL1,#0FDh
//   0009 75 98 40       MOV  SCON,#40h      mode 1
//   000C D2 8E          SETB TR1
//   000E 75 8C FC       MOV  TH0,#0FCh      65536 - 1000
//   0011 75 8A 18       MOV  TL0,#18h
//   0014 D2 8C          SETB TR0
//   0016 74 41          MOV  A,#41h
//   0018 7B 09    loop: MOV  R3,#09h
//   001A DB FE    wait: DJNZ R3,wait
//   001C B2 92          CPL  P1.2
//   001E 30 8D F7       JNB  TF0,loop
//   0021 C2 8D          CLR  TF0
//   0023 75 8C FC       MOV  TH0,#0FCh
//   0026 75 8A 18       MOV  TL0,#18h
//   0029 F5 99          MOV  SBUF,A
//   002B 04             INC  A
//   002C 80 EA          SJMP loop
constexpr Image sendsEveryMillisecond = [] {
    Image image{};
    Place(image, 0x00, {0x75, 0x89, 0x21, 0x75, 0x8D, 0xFD, 0x75, 0x8B, 0xFD, 0x75, 0x98, 0x40, 0xD2, 0x8E, 0x75,
                        0x8C, 0xFC, 0x75, 0x8A, 0x18, 0xD2, 0x8C, 0x74, 0x41, 0x7B, 0x09, 0xDB, 0xFE, 0xB2, 0x92,
                        0x30, 0x8D, 0xF7, 0xC2, 0x8D, 0x75, 0x8C, 0xFC, 0x75, 0x8A, 0x18, 0xF5, 0x99, 0x04, 0x80,
                        0xEA});
    return image;
}();

// A battery doorbell's rest: idle, woken every millisecond (at 12 MHz) by
// timer 0, whose handler reloads it and toggles the speaker pin.
//   0000 02 00 30       LJMP main
//   000B 75 8C FC       MOV  TH0,#0FCh
//   000E 75 8A 18       MOV  TL0,#18h
//   0011 B2 92          CPL  P1.2
//   0013 32             RETI
//   0030 75 89 01 main: MOV  TMOD,#01h
//   0033 75 8C FC       MOV  TH0,#0FCh
//   0036 75 8A 18       MOV  TL0,#18h
//   0039 75 A8 82       MOV  IE,#82h
//   003C D2 8C          SETB TR0
//   003E 43 87 01 rest: ORL  PCON,#01h
//   0041 80 FB          SJMP rest
constexpr Image idleBetweenTicks = [] {
    Image image{};
    Place(image, 0x00, {0x02, 0x00, 0x30});
    Place(image, 0x0B, {0x75, 0x8C, 0xFC, 0x75, 0x8A, 0x18, 0xB2, 0x92, 0x32});
    Place(image, 0x30, {0x75, 0x89, 0x01, 0x75, 0x8C, 0xFC, 0x75, 0x8A, 0x18, 0x75, 0xA8, 0x82, 0xD2, 0x8C, 0x43,
                        0x87, 0x01, 0x80, 0xFB});
    return image;
}();

// Power-down at once: ORL PCON,#02h; SJMP $.
constexpr Image powerDown = [] {
    Image image{};
    Place(image, 0x00, {0x43, 0x87, 0x02, 0x80, 0xFE});
    return image;
}();

// `recorded`: with the pin record on; `counted`: with each instruction
// counted, as coverage and the profile count them.
void RunSlices(benchmark::State& state, const Image& image, MachineModel model, bool recorded = false,
               bool counted = false) {
    machine = MachineState{};  // as at program start, whatever ran before
    InitMachine(model);
    if (counted) StartCounting();
    LoadCodeBytes(image);
    if (recorded) StartPinRecord();
    Samples port1{};
    const std::uint64_t stepsBefore = machine.steps;
    std::uint64_t nextChange = 0;
    for (auto _ : state) {
        core_slices::RunSlice(port1);
        benchmark::DoNotOptimize(port1.data());
        if (recorded) nextChange = PinChangesSince(nextChange).next;
    }
    const double steps = static_cast<double>(machine.steps - stepsBefore);
    state.counters["steps/s"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
    if (recorded) state.counters["pin changes"] = static_cast<double>(nextChange);
    StopPinRecord();
    StopCounting();
}

void TonePlayerSlices(benchmark::State& state) { RunSlices(state, tonePlayer, MachineModel::Designed); }
void ShortDelayLoopSlices(benchmark::State& state) { RunSlices(state, shortDelayLoop, MachineModel::Designed); }
void DoorbellPlayLoopSlices(benchmark::State& state) { RunSlices(state, doorbellPlayLoop, MachineModel::Designed); }
void CountedDoorbellPlayLoopSlices(benchmark::State& state) {
    RunSlices(state, doorbellPlayLoop, MachineModel::Designed, false, true);
}
void CountedShortDelayLoopSlices(benchmark::State& state) {
    RunSlices(state, shortDelayLoop, MachineModel::Designed, false, true);
}
void PartTonePlayerSlices(benchmark::State& state) { RunSlices(state, tonePlayer, MachineModel::At89c2051); }
void PartShortDelayLoopSlices(benchmark::State& state) { RunSlices(state, shortDelayLoop, MachineModel::At89c2051); }
void PartDoorbellPlayLoopSlices(benchmark::State& state) {
    RunSlices(state, doorbellPlayLoop, MachineModel::At89c2051);
}
void TonePlayerRecordedSlices(benchmark::State& state) {
    RunSlices(state, tonePlayer, MachineModel::Designed, true);
}
void PartTonePlayerRecordedSlices(benchmark::State& state) {
    RunSlices(state, tonePlayer, MachineModel::At89c2051, true);
}
void CountedPartDoorbellPlayLoopSlices(benchmark::State& state) {
    RunSlices(state, doorbellPlayLoop, MachineModel::At89c2051, false, true);
}
void CountedPartShortDelayLoopSlices(benchmark::State& state) {
    RunSlices(state, shortDelayLoop, MachineModel::At89c2051, false, true);
}
void SendEveryMillisecond(benchmark::State& state, bool recorded) {
    RunSlices(state, sendsEveryMillisecond, MachineModel::At89c2051, recorded);
    state.counters["bytes sent"] = static_cast<double>(SerialSentSince(0).next);
}
void PartSendsEveryMillisecondSlices(benchmark::State& state) { SendEveryMillisecond(state, false); }
void PartSendsEveryMillisecondRecordedSlices(benchmark::State& state) { SendEveryMillisecond(state, true); }

// A sleeping part jumps from one event to the next: the machine cycles it
// passes per second of the host's time.
void PartSleepSlices(benchmark::State& state, const Image& image) {
    RunSlices(state, image, MachineModel::At89c2051);
    state.counters["cycles/s"] = benchmark::Counter(static_cast<double>(machine.cycles), benchmark::Counter::kIsRate);
}
void PartIdleSlices(benchmark::State& state) { PartSleepSlices(state, idleBetweenTicks); }
void PartPowerDownSlices(benchmark::State& state) { PartSleepSlices(state, powerDown); }

BENCHMARK(TonePlayerSlices)->Unit(benchmark::kMicrosecond);
BENCHMARK(ShortDelayLoopSlices)->Unit(benchmark::kMicrosecond);
BENCHMARK(DoorbellPlayLoopSlices)->Unit(benchmark::kMicrosecond);
BENCHMARK(CountedShortDelayLoopSlices)->Unit(benchmark::kMicrosecond);
BENCHMARK(CountedDoorbellPlayLoopSlices)->Unit(benchmark::kMicrosecond);
BENCHMARK(PartTonePlayerSlices)->Unit(benchmark::kMicrosecond);
BENCHMARK(PartShortDelayLoopSlices)->Unit(benchmark::kMicrosecond);
BENCHMARK(PartDoorbellPlayLoopSlices)->Unit(benchmark::kMicrosecond);
BENCHMARK(CountedPartShortDelayLoopSlices)->Unit(benchmark::kMicrosecond);
BENCHMARK(CountedPartDoorbellPlayLoopSlices)->Unit(benchmark::kMicrosecond);
BENCHMARK(PartSendsEveryMillisecondSlices)->Unit(benchmark::kMicrosecond);
BENCHMARK(TonePlayerRecordedSlices)->Unit(benchmark::kMicrosecond);
BENCHMARK(PartTonePlayerRecordedSlices)->Unit(benchmark::kMicrosecond);
BENCHMARK(PartSendsEveryMillisecondRecordedSlices)->Unit(benchmark::kMicrosecond);
BENCHMARK(PartIdleSlices)->Unit(benchmark::kMicrosecond);
BENCHMARK(PartPowerDownSlices)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace vardek

using namespace vardek;

BENCHMARK_MAIN();
