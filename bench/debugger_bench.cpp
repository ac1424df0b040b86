// What debugging costs per step: the debugger's run loop on the tone
// firmware (button held, so it loops for ever), with nothing set, with code
// breakpoints that are never reached, with watched bytes that are never
// written, and with both. The items/s column is steps per second; the goal is at
// least 50 M with breakpoints set. The same runs through the Stepper
// interface show what a model other than the designed one pays for its
// virtual step. Last, the time the debug adapter takes to answer one
// setBreakpoints request of 95,312 breakpoints, as many as the largest
// message holds, on a debug file of 10,000 line records. And the demo
// doorbell on the core's run loop, plain and with the Profile dock open.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "bench/core_slices.h"
#include "core/instruction_counts.h"
#include "host/dap/debug_adapter.h"
#include "host/debugger/debugger.h"
#include "host/debugger/profile_file.h"
#include "host/run/bell_button.h"
#include "tests/host/debugger/debugger_fixture.h"
#include "tests/host/host_fixture.h"

namespace vardek {

namespace {

constexpr std::uint64_t stepsPerRun = 1'000'000;

// The machine's step, but not the machine's stepper: the debugger calls it
// through the interface, as it calls any other machine model.
class InterfaceStepper final : public Stepper {
public:
    void Step() override { StepMachine(); }
};

enum Stops { nothing = 0, codeBreakpoints = 1, watches = 2 };

// The debugger on the bare machine it debugs.
struct ToneDebugger {
    ToneDebugger(std::unique_ptr<Stepper> stepper, int stops) : debugger(target, std::move(stepper)) {
        debugger.Load({toneWhilePressedFirmware, ""}, std::nullopt);
        target.PressButton();
        if (stops & codeBreakpoints) {
            for (std::uint16_t address : {0x0100, 0x0200, 0x1234, 0xFFFF}) debugger.AddCodeBreakpoint(address);
        }
        if (stops & watches) {
            for (std::uint8_t address : {std::uint8_t{0x30}, std::uint8_t{0x40}, sfr::P3}) debugger.AddWatch(address);
        }
    }
    BareMachine target;
    Debugger debugger;
};

void RunSteps(benchmark::State& state, ToneDebugger&& tone) {
    Debugger& debugger = tone.debugger;
    for (auto _ : state) {
        const StopEvent event = debugger.Run(stepsPerRun);
        if (event.reason != StopReason::StepLimit) state.SkipWithError("the run stopped early");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * stepsPerRun));
}

void BM_DesignedModel(benchmark::State& state) {
    RunSteps(state, ToneDebugger(std::make_unique<MachineStepper>(), static_cast<int>(state.range(0))));
}
BENCHMARK(BM_DesignedModel)
    ->ArgName("stops")
    ->Arg(nothing)
    ->Arg(codeBreakpoints)
    ->Arg(watches)
    ->Arg(codeBreakpoints | watches)
    ->Unit(benchmark::kMillisecond);

void BM_ModelThroughInterface(benchmark::State& state) {
    RunSteps(state, ToneDebugger(std::make_unique<InterfaceStepper>(), static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ModelThroughInterface)
    ->ArgName("stops")
    ->Arg(nothing)
    ->Arg(codeBreakpoints | watches)
    ->Unit(benchmark::kMillisecond);

// vardek --dap on a pair of pipes, the benchmark its client.
class AdapterOnPipes {
public:
    AdapterOnPipes() {
        if (pipe(toAdapter_) != 0 || pipe(fromAdapter_) != 0) throw std::runtime_error("no pipes");
        adapter_ = std::thread([this] { RunDebugAdapter(toAdapter_[0], fromAdapter_[1]); });
    }
    ~AdapterOnPipes() {
        Send(R"({"seq":999999,"type":"request","command":"disconnect"})");
        ::close(toAdapter_[1]);
        adapter_.join();
        for (int fd : {toAdapter_[0], fromAdapter_[0], fromAdapter_[1]}) ::close(fd);
    }
    void Send(const std::string& content) {
        const std::string bytes = "Content-Length: " + std::to_string(content.size()) + "\r\n\r\n" + content;
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t wrote = ::write(toAdapter_[1], bytes.data() + done, bytes.size() - done);
            if (wrote <= 0) throw std::runtime_error("the adapter is gone");
            done += static_cast<std::size_t>(wrote);
        }
    }
    // Reads messages up to the response that answers `seq`; its content.
    std::string ResponseTo(int seq) {
        const std::string mark = "\"request_seq\":" + std::to_string(seq) + ",";
        for (;;) {
            const std::string message = NextMessage();
            if (message.find(mark) != std::string::npos) return message;
        }
    }

private:
    std::string NextMessage() {
        std::size_t end;
        while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) Read();
        const std::size_t length = std::stoul(buffer_.substr(buffer_.find(':') + 1, end));
        while (buffer_.size() < end + 4 + length) Read();
        std::string message = buffer_.substr(end + 4, length);
        buffer_.erase(0, end + 4 + length);
        return message;
    }
    void Read() {
        char chunk[65536];
        const ssize_t got = ::read(fromAdapter_[0], chunk, sizeof chunk);
        if (got <= 0) throw std::runtime_error("the adapter is gone");
        buffer_.append(chunk, static_cast<std::size_t>(got));
    }

    int toAdapter_[2];
    int fromAdapter_[2];
    std::thread adapter_;
    std::string buffer_;
};

// {"line":1} to {"line":9} over and over: the most breakpoints a message
// of the adapter's largest size can ask for, all of them set.
constexpr int breakpointLines = 95'312;
constexpr int recordedLines = 10'000;

// A debug file whose one function holds lines 1 to recordedLines of
// bench.c, four bytes of code each.
std::string BenchDebugFile() {
    std::string text = "M:bench\nF:G$main$0_0$0({2}DF,SV:S),C,0,0,0,0,0\nL:G$main$0_0$0:0\n";
    for (int line = 1; line <= recordedLines; ++line) {
        char record[64];
        std::snprintf(record, sizeof record, "L:C$bench.c$%d$1_0$1:%X\n", line, 4 * (line - 1));
        text += record;
    }
    char end[64];
    std::snprintf(end, sizeof end, "L:XG$main$0$0:%X\n", 4 * recordedLines - 1);
    return text + end;
}

void BM_SetBreakpointsRequest(benchmark::State& state) {
    TemporaryFolder folder;
    const std::filesystem::path image = folder.Write("bench.bin", std::string(4 * recordedLines, '\0'));
    folder.Write("bench.cdb", BenchDebugFile());
    AdapterOnPipes adapter;
    adapter.Send(R"({"seq":1,"type":"request","command":"initialize","arguments":{}})");
    adapter.Send(R"({"seq":2,"type":"request","command":"launch","arguments":{"program":")" + image.string() +
                 R"(","stopOnEntry":true}})");
    adapter.ResponseTo(2);
    std::string request = R"({"seq":SEQ,"type":"request","command":"setBreakpoints","arguments":{)"
                          R"("source":{"path":"bench.c"},"breakpoints":[)";
    for (int i = 0; i < breakpointLines; ++i)
        request += (i > 0 ? ",{\"line\":" : "{\"line\":") + std::to_string(1 + i % 9) + "}";
    request += "]}}";
    const std::size_t seqAt = request.find("SEQ");
    int seq = 3;
    for (auto _ : state) {
        std::string numbered = request;
        numbered.replace(seqAt, 3, std::to_string(seq));
        adapter.Send(numbered);
        if (adapter.ResponseTo(seq).find("\"success\":true") == std::string::npos)
            state.SkipWithError("the request failed");
        ++seq;
    }
    state.counters["breakpoints"] = breakpointLines;
}
BENCHMARK(BM_SetBreakpointsRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef PROFILED_DOORBELL_IHX
// The Profile dock makes its table afresh from the counts twice a second,
// every 25 slices of real time.
constexpr int slicesPerProfileRefresh = 25;

// The demo doorbell ringing over and over, one 20 ms slice per iteration: the
// bell button is pressed for one slice and let go for the next, which the
// melody ignores and which starts it again at its end. `profiled`: every
// instruction counted and the profile made at each refresh of the dock;
// else the same slices with nothing counted.
void RingDoorbell(benchmark::State& state, bool profiled) {
    BareMachine target;
    Debugger debugger{target};
    const Debugger::DebugFileStatus status = debugger.LoadFile(PROFILED_DOORBELL_IHX);
    if (status.kind != Debugger::DebugFileStatus::Kind::Loaded) {
        const std::string why = "no debug file for the demo doorbell: " + status.text;
        return state.SkipWithError(why.c_str());
    }
    if (profiled) StartCounting();
    core_slices::Samples port1{};
    const std::uint64_t stepsBefore = machine.steps;
    std::uint64_t slice = 0;
    std::uint64_t profiledTime = 0;
    for (auto _ : state) {
        if (slice % 2 == 0) {
            PullBellPinLow(BellPin::P1_7);
        } else {
            LetBellPinGo(BellPin::P1_7);
        }
        core_slices::RunSlice(port1);
        benchmark::DoNotOptimize(port1.data());
        ++slice;
        if (profiled && slice % slicesPerProfileRefresh == 0)
            profiledTime = ProfileOf(*debugger.DebugInfo(), Counts(), machine.model, machine.code).total;
    }
    StopCounting();
    const double steps = static_cast<double>(machine.steps - stepsBefore);
    state.counters["steps/s"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
    if (profiled) state.counters["profiled time"] = static_cast<double>(profiledTime);
}

void DoorbellSlices(benchmark::State& state) { RingDoorbell(state, false); }
void ProfiledDoorbellSlices(benchmark::State& state) { RingDoorbell(state, true); }
BENCHMARK(DoorbellSlices)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProfiledDoorbellSlices)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

}  // namespace vardek

using namespace vardek;

BENCHMARK_MAIN();
