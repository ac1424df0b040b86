#include "core/lazy_timers.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "core/timers.h"

namespace vardek {

namespace timer_detail {

namespace {

constexpr std::uint8_t gate0 = 0x08;  // GATE of timer 0 in TMOD
constexpr std::uint8_t gate1 = 0x80;  // GATE of timer 1 in TMOD
constexpr CounterPlan idle{CountKind::Idle, 0, 0, 0};

CounterPlan InMode(unsigned mode, const Timer& timer, std::uint8_t flag) {
    constexpr CountKind kinds[4] = {CountKind::Mode0, CountKind::Mode1, CountKind::Mode2, CountKind::Stepwise};
    return {kinds[mode], timer.low, timer.high, flag};
}

// The designed machine: a timer counts while TR is 1 and C/T is 0; GATE is
// not consulted.
void PlanDesigned(CounterPlan (&plans)[3]) {
    const std::uint8_t control = machine.iram[sfr::TCON];
    const std::uint8_t modes = machine.iram[sfr::TMOD];
    const bool counts0 = (control & TR0) != 0 && (modes & counterMode0) == 0;
    const bool counts1 = (control & TR1) != 0 && (modes & counterMode1) == 0;
    plans[0] = counts0 ? InMode(modes & 3u, timer0, TF0) : idle;
    plans[1] = counts1 ? InMode((modes >> 4) & 3u, timer1, TF1) : idle;
    plans[2] = idle;
}

// What a counter of the part counts: machine cycles (C/T = 0), or the
// falling edges of its T pin (C/T = 1).
enum class Clocking : std::uint8_t { Cycles, InputEdges };

// The part: with GATE set a timer also needs its INT pin high. Timer 0 in
// mode 3 is two byte counters, TL0 on timer 0's controls raising TF0 and
// TH0 (counting machine cycles only) on TR1 raising TF1; timer 1 then
// counts without TR1 and raises no flag. Timer 1 in mode 3 holds its count.
void PlanPart(CounterPlan (&plans)[3], Clocking clocking = Clocking::Cycles) {
    const std::uint8_t control = machine.iram[sfr::TCON];
    const std::uint8_t modes = machine.iram[sfr::TMOD];
    const std::uint8_t pins = machine.iram[sfr::P3];
    const unsigned mode0 = modes & 3u;
    const unsigned mode1 = (modes >> 4) & 3u;
    const bool edges = clocking == Clocking::InputEdges;
    const bool counts0 = (control & TR0) != 0 && ((modes & counterMode0) != 0) == edges &&
                         ((modes & gate0) == 0 || (pins & p3::Int0) != 0);
    const bool timer1Counts = ((modes & counterMode1) != 0) == edges && mode1 != 3 &&
                              ((modes & gate1) == 0 || (pins & p3::Int1) != 0);
    if (mode0 == 3) {
        plans[0] = counts0 ? CounterPlan{CountKind::Byte, sfr::TL0, 0, TF0} : idle;
        plans[1] = timer1Counts ? InMode(mode1, timer1, 0) : idle;
        plans[2] = !edges && (control & TR1) != 0 ? CounterPlan{CountKind::Byte, sfr::TH0, 0, TF1} : idle;
    } else {
        plans[0] = counts0 ? InMode(mode0, timer0, TF0) : idle;
        plans[1] = timer1Counts && (control & TR1) != 0 ? InMode(mode1, timer1, TF1) : idle;
        plans[2] = idle;
    }
}

void Plan(CounterPlan (&plans)[3]) {
    if (machine.model == MachineModel::Designed) {
        PlanDesigned(plans);
    } else {
        PlanPart(plans);
    }
}

void RaiseFlag(const CounterPlan& plan) { machine.iram[sfr::TCON] |= plan.flag; }

// One count, exactly as the tick of the designed timer unit makes it.
void CountOnce(const CounterPlan& plan) {
    const Timer timer{plan.low, plan.high, plan.flag};
    switch (plan.kind) {
    case CountKind::Idle:
        break;
    case CountKind::Mode0:
        Count(timer, 0);
        break;
    case CountKind::Mode1:
        Count(timer, 1);
        break;
    case CountKind::Mode2:
        Count(timer, 2);
        break;
    case CountKind::Stepwise:
        Count(timer, 3);
        break;
    case CountKind::Byte:
        if (++machine.iram[plan.low] == 0) RaiseFlag(plan);
        break;
    }
}

// `counts` counts in one go; the same bytes and flags as that many
// CountOnce calls. Returns how often the counter wrapped (not kept for the
// designed machine's mode 3, which no serial port listens to).
std::uint64_t Advance(const CounterPlan& plan, std::uint64_t counts) {
    std::uint8_t& low = machine.iram[plan.low];
    std::uint8_t& high = machine.iram[plan.high];
    std::uint64_t wraps = 0;
    switch (plan.kind) {
    case CountKind::Idle:
        break;
    case CountKind::Mode0: {  // 13 bits: TH, then the low five bits of TL
        const std::uint64_t count = (high << 5 | (low & 0x1Fu)) + counts;
        wraps = count >> 13;
        low = static_cast<std::uint8_t>(count & 0x1Fu);
        high = static_cast<std::uint8_t>(count >> 5);
        break;
    }
    case CountKind::Mode1: {
        const std::uint64_t count = (high << 8 | low) + counts;
        wraps = count >> 16;
        low = static_cast<std::uint8_t>(count);
        high = static_cast<std::uint8_t>(count >> 8);
        break;
    }
    case CountKind::Mode2: {  // TL wraps to TH, then every 256 - TH counts
        const unsigned toWrap = 256u - low;
        if (counts < toWrap) {
            low = static_cast<std::uint8_t>(low + counts);
        } else {
            wraps = 1 + (counts - toWrap) / (256u - high);
            low = static_cast<std::uint8_t>(high + (counts - toWrap) % (256u - high));
        }
        break;
    }
    case CountKind::Byte: {
        const std::uint64_t count = low + counts;
        wraps = count >> 8;
        low = static_cast<std::uint8_t>(count);
        break;
    }
    case CountKind::Stepwise:
        for (std::uint64_t k = 0; k < counts; ++k) CountOnce(plan);
        break;
    }
    if (wraps != 0) RaiseFlag(plan);
    return wraps;
}

// Counts until the counter next wraps, at least 1; `never` for one that
// stands still.
std::uint64_t CountsToWrap(const CounterPlan& plan) {
    const unsigned low = machine.iram[plan.low];
    const unsigned high = machine.iram[plan.high];
    switch (plan.kind) {
    case CountKind::Mode0:
        return 8192u - (high << 5 | (low & 0x1Fu));
    case CountKind::Mode1:
        return 65536u - (high << 8 | low);
    case CountKind::Mode2:
    case CountKind::Byte:
        return 256u - low;
    case CountKind::Stepwise:
        return 1;
    case CountKind::Idle:
        break;
    }
    return never;
}

// Counts from one wrap to the next once the counter has wrapped.
std::uint64_t CountsBetweenWraps(const CounterPlan& plan) {
    switch (plan.kind) {
    case CountKind::Mode0:
        return 8192;
    case CountKind::Mode1:
        return 65536;
    case CountKind::Mode2:
        return 256u - machine.iram[plan.high];
    case CountKind::Byte:
        return 256;
    default:
        return never;
    }
}

// Counts until the plan's next overflow raises its flag; `never` for a
// counter that raises none, or whose flag is up already: only an
// instruction, a vector or the host clears it, and each has the timers
// planned anew. (Timer 1 as a baud generator overflows every few cycles
// with TF1 left set.)
std::uint64_t CountsToOverflow(const CounterPlan& plan) {
    if (plan.flag == 0 || (machine.iram[sfr::TCON] & plan.flag) != 0) return never;
    return CountsToWrap(plan);
}

CounterPlan PartTimer1Plan() {
    CounterPlan plans[3];
    PlanPart(plans);
    return plans[1];
}

}  // namespace

void PlanTimers() { Plan(machine.timers.plans); }

void CatchUpTimersTo(std::uint64_t now) {
    LazyTimers& timers = machine.timers;
    if (!timers.lagging || now <= timers.countedTo) return;
    const std::uint64_t counts = now - timers.countedTo;
    for (std::size_t k = 0; k < std::size(timers.plans); ++k) {
        const std::uint64_t wraps = Advance(timers.plans[k], counts);
        if (k == 1) machine.timer1Overflows += wraps;  // timer 1's own counter
    }
    timers.countedTo = now;
}

std::uint64_t NextOverflow() {
    std::uint64_t next = never;
    for (const CounterPlan& plan : machine.timers.plans) {
        const std::uint64_t counts = CountsToOverflow(plan);
        if (counts != never) next = std::min(next, machine.timers.countedTo + counts);
    }
    return next;
}

void CountPartCycle() {
    CounterPlan plans[3];
    PlanPart(plans);
    if (CountsToWrap(plans[1]) == 1) ++machine.timer1Overflows;
    for (const CounterPlan& plan : plans) CountOnce(plan);
}

void CountInputEdges(std::uint8_t fell) {
    CounterPlan plans[3];
    PlanPart(plans, Clocking::InputEdges);
    if ((fell & p3::T0) != 0) CountOnce(plans[0]);
    if ((fell & p3::T1) != 0) {
        if (CountsToWrap(plans[1]) == 1) ++machine.timer1Overflows;
        CountOnce(plans[1]);
    }
}

std::uint64_t Timer1OverflowAt(std::uint64_t overflows) {
    const CounterPlan plan = PartTimer1Plan();
    const std::uint64_t first = CountsToWrap(plan);
    if (overflows == 0) return machine.timers.countedTo;
    if (first == never) return never;
    return machine.timers.countedTo + first + (overflows - 1) * CountsBetweenWraps(plan);
}

}  // namespace timer_detail

}  // namespace vardek

namespace vardek::timer_detail {

std::uint64_t Timer1OverflowPeriod() { return CountsBetweenWraps(PartTimer1Plan()); }

}  // namespace vardek::timer_detail
