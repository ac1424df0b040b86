// What the emulator host costs: one 20 ms slice with no sound device (the
// emulation and sampling alone, goal well under 1 ms), a one-minute headless
// render (goal well under a second), and real-time running paced by the
// sound device, whose CPU time against real time is the processor share.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include "host/render/headless_render.h"
#include "tests/host/host_fixture.h"
#include "host/run/machine_run.h"
#include "host/run/run_loop.h"
#include "host/sound/live_audio.h"
#include "host/sound/sdl_audio_sink.h"

namespace vardek {

namespace {

class NoDrawing final : public RegisterView {
public:
    void DrawRegisters() override {}
};

// The tone firmware with the button held: the pin toggles all the time.
void StartTone(MachineRun& run) {
    run.Start(toneWhilePressedFirmware);
    run.PressButton();
}

void BM_RunSliceWithoutDevice(benchmark::State& state) {
    std::array<std::uint8_t, 20000> renderBuffer{};
    audio.renderBuffer = renderBuffer.data();
    audio.device = nullptr;
    audio.live = nullptr;
    MachineRun run;
    StartTone(run);
    NoDrawing view;
    for (auto _ : state) {
        RunSlice(view, run);
        benchmark::DoNotOptimize(renderBuffer.data());
    }
    state.SetItemsProcessed(state.iterations() * stepsPerSlice);
    audio.renderBuffer = nullptr;
}
BENCHMARK(BM_RunSliceWithoutDevice)->Unit(benchmark::kMicrosecond);

void BM_RenderOneMinuteToWav(benchmark::State& state) {
    const auto output = std::filesystem::temp_directory_path() / "host_bench_render.wav";
    const FirmwareImage image{toneWhilePressedFirmware, ""};
    const RenderRequest request{60, {{0, 60}}};
    for (auto _ : state) RenderToWav(image, request, output);
    std::filesystem::remove(output);
}
BENCHMARK(BM_RenderOneMinuteToWav)->Unit(benchmark::kMillisecond);

// Real time through the sound device (SDL's dummy driver unless
// SDL_AUDIODRIVER says otherwise): each slice takes 20 ms of real time, and
// the process CPU time per slice over 20 ms is the share of one core.
void BM_RealTimeSlice(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SteadyClock clock;
    LiveAudio live(clock, OpenSdlAudioSink());
    MachineRun run;
    StartTone(run);
    NoDrawing view;
    for (auto _ : state) RunSlice(view, run);
    state.counters["missed"] = static_cast<double>(MissedHandOffs());
    state.counters["silent"] = AudioIsSilent() ? 1 : 0;
}
BENCHMARK(BM_RealTimeSlice)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(10);

}  // namespace

}  // namespace vardek

using namespace vardek;

BENCHMARK_MAIN();
