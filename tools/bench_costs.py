#!/usr/bin/env python3
"""What the pin record, counting and the profile cost the emulator, and
whether the plain runs cost what they did in an older build.

  bench_costs.py [--callgrind] [--cpu N] [--rounds N] [--filter REGEX] BUILD
      Each benchmark of BUILD's core_bench and debugger_bench that runs with
      a tool on ("Recorded", "Counted", "Profiled" in its name) against its
      plain twin, the same program and slices without the word:
        pin record costs 3.1 % of the instruction rate (1.03x the time): TonePlayerRecordedSlices ...

  bench_costs.py --against BASE [--callgrind] [--cpu N] [--rounds N] [--filter REGEX] BUILD
      The benchmarks of core_bench and host_bench that both builds have:
        PartTonePlayerSlices takes +1.2 % CPU time per iteration ...

By CPU time per iteration, or with --callgrind by the host instructions
each iteration executes (valgrind's count, the same on a busy machine, but
blind to cache misses). Timings are medians over rounds in which the two of
a pair run by turns, each in a process of its own, pinned to CPU N with
taskset if given: the shared machine's load moves both of a pair alike.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

TOOLS = {"Recorded": "pin record", "Counted": "counting", "Profiled": "profile"}

# Under callgrind, by benchmark or program: the functions an iteration
# calls, the first once per iteration. Their instructions over the first's
# calls are the iteration's.
PER_ITERATION = {
    "core_bench": ("vardek::RunMachineSampling(",),
    "debugger_bench": ("vardek::RunMachineSampling(", "vardek::ProfileOf("),
    "BM_RunSliceWithoutDevice": ("vardek::RunSlice(",),
    "BM_RenderOneMinuteToWav": ("vardek::RenderToWav(",),
}


def listed(program):
    out = subprocess.run([program, "--benchmark_list_tests=true"], check=True, capture_output=True, text=True)
    return out.stdout.split()


def cpu_times(program, name, cpu, repetitions):
    """The CPU time of each repetition of one benchmark, in its own unit."""
    command = [program, f"--benchmark_filter=^{re.escape(name)}$", f"--benchmark_repetitions={repetitions}",
               "--benchmark_format=json"]
    if cpu is not None:
        command = ["taskset", "-c", str(cpu)] + command
    out = subprocess.run(command, check=True, capture_output=True, text=True)
    runs = [run for run in json.loads(out.stdout)["benchmarks"] if run.get("run_type", "iteration") == "iteration"]
    if not runs or any(run.get("error_occurred") for run in runs):
        sys.exit(f"{name} did not run: {runs[0].get('error_message') if runs else 'no such benchmark'}")
    return [run["cpu_time"] for run in runs]


def median_times(pairs, args):
    """Each pair's two median CPU times, the two run by turns, and the median
    of the rounds' ratios second / first, in which a slow spell of the
    machine that spans a round cancels out."""
    times = {pair: ([], []) for pair in pairs}
    ratios = {pair: [] for pair in pairs}
    for round_number in range(args.rounds):
        for pair in pairs:
            order = (0, 1) if round_number % 2 == 0 else (1, 0)
            taken = [None, None]
            for side in order:
                taken[side] = cpu_times(*pair[side], args.cpu, args.repetitions)
                times[pair][side].extend(taken[side])
            ratios[pair].append(statistics.median(taken[1]) / statistics.median(taken[0]))
    return {pair: (statistics.median(first), statistics.median(second), statistics.median(ratios[pair]))
            for pair, (first, second) in times.items()}


def instructions_per_iteration(program, name):
    """Valgrind's count of the host instructions in one iteration."""
    functions = PER_ITERATION.get(name) or PER_ITERATION.get(os.path.basename(program))
    if functions is None:
        return None
    with tempfile.TemporaryDirectory() as folder:
        output = os.path.join(folder, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={output}", program,
                        f"--benchmark_filter=^{re.escape(name)}$", "--benchmark_min_time=0.5"],
                       check=True, capture_output=True)
        with open(output) as profile:
            calls, instructions = inclusive_costs(profile, functions)
    return sum(instructions.values()) / calls[functions[0]] if calls[functions[0]] else None


def inclusive_costs(lines, functions):
    """The calls of each function (by the start of its name) in a callgrind
    file and their inclusive instructions: each "calls=" line under a "cfn="
    of the function, then the line of the call's cost."""
    calls = dict.fromkeys(functions, 0)
    instructions = dict.fromkeys(functions, 0)
    names = {}  # "fn=(12) name" names function 12 for later "fn=(12)" and "cfn=(12)"
    callee = None
    counting = None
    for line in lines:
        if counting:
            instructions[counting] += int(line.split()[-1])
            counting = None
        elif match := re.match(r"(c?)fn=\((\d+)\)(?: (.*))?", line.rstrip("\n")):
            if match.group(3):
                names[match.group(2)] = match.group(3)
            if match.group(1):
                callee = next((f for f in functions if names.get(match.group(2), "").startswith(f)), None)
        elif line.startswith("calls=") and callee:
            calls[callee] += int(line.split()[0].removeprefix("calls="))
            counting = callee
    return calls, instructions


def measure(pairs, args):
    """Each pair's two figures per iteration, median CPU times or host
    instructions with --callgrind, and the second's ratio to the first;
    None for what callgrind cannot count."""
    if not args.callgrind:
        return median_times(pairs, args)
    figures = {}
    for pair in pairs:
        first, second = (instructions_per_iteration(*side) for side in pair)
        figures[pair] = None if first is None or second is None else (first, second, second / first)
    return figures


def tool_pairs(build, wanted):
    """(tool, (program, on), (program, plain)) for each benchmark with a tool on
    whose name the regex `wanted` finds."""
    pairs = []
    for program in (os.path.join(build, "bin", name) for name in ("core_bench", "debugger_bench")):
        names = set(listed(program))
        for name in sorted(names):
            for word, tool in TOOLS.items():
                twin = name.replace(word, "")
                if word in name and twin in names and re.search(wanted, name):
                    pairs.append((tool, (program, name), (program, twin)))
    return pairs


def report(pairs, args, say):
    """A line for each pair (base, other) from say(base, other, ratio, base's
    figure, other's figure); a pair callgrind cannot count is named."""
    for (base, other), figures in measure(pairs, args).items():
        if figures is None:
            print(f"{other[1]}: no count of host instructions per iteration")
        else:
            before, after, ratio = figures
            print(say(base, other, ratio, before, after))


def report_costs(args):
    pairs = tool_pairs(args.build, args.filter)
    tools = {on: tool for tool, on, _ in pairs}
    unit = "host instructions" if args.callgrind else "time"
    report([(plain, on) for _, on, plain in pairs], args,
           lambda plain, on, ratio, *_: f"{tools[on]} costs {100 * (1 - 1 / ratio):.1f} % of the instruction rate "
                                        f"({ratio:.2f}x the {unit}): {on[1]} against {plain[1]}")


def report_against(args):
    pairs = []
    for name in ("core_bench", "host_bench"):
        base, today = (os.path.join(build, "bin", name) for build in (args.against, args.build))
        if not (os.access(base, os.X_OK) and os.access(today, os.X_OK)):
            print(f"{name} is not built in both: left out")
            continue
        pairs += [((base, bench), (today, bench)) for bench in listed(base)
                  if bench in set(listed(today)) and re.search(args.filter, bench)]
    unit = "host instructions" if args.callgrind else "CPU time"
    figure = "" if args.callgrind else "medians "
    report(pairs, args,
           lambda _, today, ratio, before, after: f"{today[1]} takes {100 * (ratio - 1):+.2f} % {unit} per iteration "
                                                  f"({figure}{after:,.6g} against {before:,.6g})")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", help="the build folder (bin/core_bench and the rest)")
    parser.add_argument("--against", metavar="BASE", help="an older build folder to compare the plain runs with")
    parser.add_argument("--callgrind", action="store_true", help="count host instructions instead of timing")
    parser.add_argument("--filter", default="", help="only the benchmarks whose names this regex finds")
    parser.add_argument("--cpu", type=int, help="pin each run to this CPU")
    parser.add_argument("--rounds", type=int, default=7, help="turns of each pair (default 7)")
    parser.add_argument("--repetitions", type=int, default=1, help="repetitions in each run (default 1)")
    args = parser.parse_args()
    if args.rounds < 1 or args.repetitions < 1:
        parser.error("--rounds and --repetitions are at least 1")
    if args.cpu is not None and not 0 <= args.cpu < os.cpu_count():
        parser.error(f"--cpu is one of 0 to {os.cpu_count() - 1}")
    report_against(args) if args.against else report_costs(args)


if __name__ == "__main__":
    main()
