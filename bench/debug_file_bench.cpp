// How long reading a large SDCC debug file takes: a program's records with
// 80,000 more globals, each with its symbol and linker record, and a local
// that only the linker names for each tenth, about 4 MB in all. The goal is
// well under 0.5 s, so that opening such an image does not stall the window.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "host/debugger/debug_info.h"
#include "tests/host/host_fixture.h"

namespace vardek {

namespace {

constexpr int extraGlobals = 80'000;

std::string LargeDebugFile() {
    std::string text =
        "M:big\n"
        "F:G$main$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
        "T:Fbig$pair[({0}S:S$low$0_0$0({1}SC:U),Z,0,0)({1}S:S$high$0_0$0({2}SI:S),Z,0,0)]\n"
        "S:Lbig.main$p$1_0$1({3}STpair:S),E,0,0\n"
        "L:G$main$0$0:100\n"
        "L:XG$main$0$0:1FF\n"
        "L:C$big.c$3$1_0$1:100\n";
    char record[96];
    for (int i = 0; i < extraGlobals; ++i) {
        std::snprintf(record, sizeof record, "S:G$g%d$0_0$0({1}SC:U),F,0,0\nL:G$g%d$0_0$0:%X\n", i, i, i & 0xFFFF);
        text += record;
        if (i % 10 == 0) {
            std::snprintf(record, sizeof record, "L:Lbig.main$spill%d$1_0$1:%X\n", i, i & 0x7F);
            text += record;
        }
    }
    return text;
}

void BM_ReadLargeDebugFile(benchmark::State& state) {
    const TemporaryFolder folder;
    const std::string text = LargeDebugFile();
    const auto path = folder.Write("big.cdb", text);
    for (auto _ : state) {
        const debug_info::DebugInfo info = debug_info::ReadDebugFile(path);
        if (info.Globals().size() != extraGlobals) state.SkipWithError("globals were lost");
        benchmark::DoNotOptimize(info);
    }
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadLargeDebugFile)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace vardek

using namespace vardek;

BENCHMARK_MAIN();
