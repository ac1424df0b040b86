// vardek's command line:
//   vardek [--serial-pty] [IMAGE]
//   vardek --render OUT.wav --seconds S [--press START:END]... [--tones TONES.txt]
//          [--serial-in FILE] [--serial-out FILE] [--vcd FILE] [--power]
//          [--coverage FILE.info] [--profile FILE]
//          [--battery MAH --rings-per-day N] [IMAGE]
//   vardek --console [--serial-pty] [--script FILE [--junit REPORT.xml]] [IMAGE]
//   vardek --dap [--window [--serial-pty] [IMAGE]]
// either with the machine options --model designed|at89c2051, --crystal HZ,
// --button p1.7|p3.2|rst, --power-on-ram zero|random[:SEED] and --stimulus
// FILE, which every mode that runs the firmware takes, and --supply-current
// for the window and a render's --power and --battery.
//   vardek --help | --version
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/render/headless_render.h"
#include "host/render/render_coverage.h"
#include "host/render/render_power.h"
#include "host/run/machine_setup.h"

namespace vardek {

inline constexpr const char* versionText = "vardek " VARDEK_VERSION;
extern const char* const usageText;

struct CommandLine {
    enum class Action { RunWindowed, Render, Console, DebugAdapter, ShowHelp, ShowVersion };
    Action action = Action::RunWindowed;
    std::optional<std::filesystem::path> image;  // none: the fixed image or the built-in one
    std::filesystem::path renderOutput;
    std::optional<std::filesystem::path> tonesOutput;
    CountedOutputs counted;  // --coverage, --profile
    SerialFiles serial;  // --serial-in, --serial-out
    std::optional<std::filesystem::path> vcdOutput;  // --vcd: the pins' changes
    RenderRequest render;
    PowerRequest power;  // --power, --battery, --rings-per-day
    MachineSetup machine;  // with --supply-current
    GivenSetup given;  // what of `machine` the options set
    bool adapterWindow = false;  // --dap --window: the adapter drives the window
    bool serialPty = false;      // a pseudo-terminal joined to the part's serial port
    std::optional<std::filesystem::path> script;       // --console: commands from this file
    std::optional<std::filesystem::path> junitReport;  // --script: its JUnit report
    bool pickPowerOnSeed = false;                   // --power-on-ram random: a seed to be picked for the run
    std::optional<std::filesystem::path> stimulus;  // --stimulus, read before anything runs
};

// One sentence saying what is wrong with the arguments.
class CommandLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `args` without the program name. Options may be given as "--name VALUE" or
// "--name=VALUE"; "--" ends the options.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace vardek
