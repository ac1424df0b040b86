// What debugging costs per step: the debugger's run loop on the tone
// firmware (button held, so it loops for ever), with nothing set, with code
// breakpoints that are never reached, with watched bytes that are never
// written, and with both. The items/s column is steps per second; the goal is at
// least 50 M with breakpoints set. The same runs through the Stepper
// interface show what a model other than the designed one pays for its
// virtual step. Last, the time the debug adapter takes to answer one
// setBreakpoints request of 95,312 breakpoints, as many as the largest
// message holds, on a debug file of 10,000 line records.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "host/dap/debug_adapter.h"
#include "host/debugger/debugger.h"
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

}  // namespace

}  // namespace vardek

using namespace vardek;

BENCHMARK_MAIN();
