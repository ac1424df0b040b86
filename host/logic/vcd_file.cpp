#include "host/logic/vcd_file.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <span>

namespace vardek {

namespace {

constexpr unsigned pinsPerPort = 8;

// Wire k is P1.k for k < 8, else P3.(k - 8); its identifier one letter
// from 'A', which no reader takes for the start of a keyword.
char Identifier(unsigned wire) { return static_cast<char>('A' + wire); }

bool Level(const PinChange& change, unsigned wire) {
    const std::uint8_t port = wire < pinsPerPort ? change.port1 : change.port3;
    return (port >> (wire % pinsPerPort) & 1u) != 0;
}

std::string UtcDate() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

std::string Header(MachineModel model) {
    std::string header = "$date\n  " + UtcDate() + "\n$end\n";
    header += "$version\n  vardek " VARDEK_VERSION "\n$end\n";
    header += "$timescale 1 ns $end\n";
    header += model == MachineModel::Designed ? "$scope module designed $end\n" : "$scope module at89c2051 $end\n";
    for (unsigned wire = 0; wire < 2 * pinsPerPort; ++wire) {
        const unsigned port = wire < pinsPerPort ? 1 : 3;
        header += "$var wire 1 ";
        header += Identifier(wire);
        header += " p" + std::to_string(port) + "_" + std::to_string(wire % pinsPerPort) + " $end\n";
    }
    return header + "$upscope $end\n$enddefinitions $end\n";
}

}  // namespace

VcdFile::VcdFile(const std::filesystem::path& path, MachineModel model, std::uint32_t crystalHz)
    : file_(path, kind), nanosecondsPerClock_(NanosecondsPerClock(model, crystalHz)) {
    Write(Header(model));
    const PinRecordPoint start = StartPinRecord();
    recording_ = true;
    next_ = start.sequence;
    origin_ = start.clock;
}

VcdFile::~VcdFile() { StopRecord(); }

void VcdFile::StopRecord() {
    if (recording_) StopPinRecord();
    recording_ = false;
}

void VcdFile::Write(const std::string& text) {
    file_.Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The first change is the dump's initial values; each later one names only
// the wires that changed. The dump's time 0 is its start: the levels it
// found then were set at or before it.
void VcdFile::WriteChange(const PinChange& change) {
    const std::uint64_t clock = change.clock > origin_ ? change.clock - origin_ : 0;
    const auto nanoseconds =
        static_cast<std::uint64_t>(std::llround(static_cast<long double>(clock) * nanosecondsPerClock_));
    std::string text(1, '#');  // appended, not "#" + ...: GCC 12 warns falsely of overlap at -O3
    text += std::to_string(nanoseconds);
    text += '\n';
    if (!written_) text += "$dumpvars\n";
    for (unsigned wire = 0; wire < 2 * pinsPerPort; ++wire) {
        if (written_ && Level(*written_, wire) == Level(change, wire)) continue;
        text += Level(change, wire) ? '1' : '0';
        text += Identifier(wire);
        text += '\n';
    }
    if (!written_) text += "$end\n";
    written_ = change;
    Write(text);
}

void VcdFile::Flush() {
    if (pending_) WriteChange(*pending_);
    pending_.reset();
}

// Changes at one time (a reset's, say) are one: the last holds.
void VcdFile::Collect() {
    const PinChanges found = PinChangesSince(next_);
    next_ = found.next;
    for (PinChange change : found.changes) {
        change.clock = std::max(change.clock, origin_);
        if (pending_ && pending_->clock != change.clock) Flush();
        pending_ = change;
    }
}

void VcdFile::Complete() {
    Collect();
    Flush();
    StopRecord();
    file_.Complete();
}

void VcdFile::Commit() { file_.Commit(); }

}  // namespace vardek
