#include "host/app/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "host/app/command_line.h"
#include "host/debugger/console.h"
#include "host/dap/debug_adapter.h"
#include "host/render/headless_render.h"
#include "host/render/render_coverage.h"
#include "host/render/render_power.h"
#include "host/image/image_file.h"
#include "core/instruction_counts.h"
#include "core/machine.h"
#include "host/files/bounded_file.h"
#include "host/files/replacing_file.h"
#include "host/run/listened_run.h"
#include "host/run/machine_run.h"
#include "host/run/serial_pty.h"
#include "host/run/terminal_console.h"
#include "host/run/stimulus.h"

namespace vardek {

namespace {

constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

int Complain(const std::string& message, int status) {
    std::cerr << "vardek: " << message << "\n";
    if (status == exitUsage) std::cerr << "Try 'vardek --help' for more information.\n";
    return status;
}

// The window opens on the built-in doorbell when the image it was given
// cannot run, and shows why.
FirmwareImage WindowFallback(const std::string& refusal) {
    FirmwareImage image = BuiltInImage("Image not loaded");
    image.refusal = refusal;
    return image;
}

// The protocol has standard output to itself: whatever else writes there
// (a library's message) goes to standard error instead.
int ProtocolOutput() {
    const int protocol = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (protocol < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return STDOUT_FILENO;
    return protocol;
}

// A firmware test script: far more than any hand writes.
constexpr std::size_t maxScriptBytes = 16 << 20;

// The console on standard input, or on a script read whole first.
// With a pseudo-terminal joined, `run` keeps to the wall clock.
int Console(const CommandLine& commandLine, const FirmwareImage& image, std::unique_ptr<SerialPty> terminal) {
    const auto source = image.source.empty() ? std::nullopt : std::optional(image.source);
    MachineRun run(commandLine.machine);
    ListenedRun listened(run);
    const bool joined = terminal != nullptr;
    run.JoinTerminal(std::move(terminal));
    TerminalConsoleLink link(run);
    StartCounting();  // for the coverage command
    ConsoleChecks checks{.timedRunner = &listened,
                         .scriptName = std::nullopt,
                         .junitReport = commandLine.junitReport,
                         .link = joined ? &link : nullptr};
    try {
        if (!commandLine.script)
            return RunConsole(image, source, run, std::cin, std::cout, isatty(STDIN_FILENO) != 0, checks);
        std::istringstream script;
        try {
            script.str(ReadBoundedFile(*commandLine.script, maxScriptBytes, "is larger than a script can be (16 MiB)"));
        } catch (const FileReadError& error) {
            return Complain("The script " + commandLine.script->string() + " " + error.what() + ".", exitFailure);
        }
        checks.scriptName = commandLine.script->filename().string();
        return RunConsole(image, source, run, script, std::cout, false, checks);
    } catch (const OutputFileError& error) {
        return Complain(error.what(), exitFailure);
    }
}

bool OpensWindow(const CommandLine& commandLine) {
    return commandLine.action == CommandLine::Action::RunWindowed || commandLine.adapterWindow;
}

// A random power-on fill without a seed gets one, said so that the run can
// be repeated: on standard error, and in the console's own output.
void PickPowerOnSeed(CommandLine& commandLine) {
    if (!commandLine.pickPowerOnSeed) return;
    std::random_device device;
    const std::uint64_t seed = (std::uint64_t{device()} << 32) | device();
    commandLine.machine.powerOnRam.seed = seed;
    const std::string said = "power-on RAM random:" + std::to_string(seed) +
                             " (--power-on-ram random:" + std::to_string(seed) + " repeats it)";
    std::cerr << "vardek: " << said << "\n";
    if (commandLine.action == CommandLine::Action::Console) std::cout << said << "\n";
}

}  // namespace

int VardekMain(int argc, char** argv, WindowedRun runWindowed) {
    CommandLine commandLine;
    try {
        commandLine = ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    } catch (const CommandLineError& error) {
        return Complain(error.what(), exitUsage);
    }
    switch (commandLine.action) {
    case CommandLine::Action::ShowHelp:
        std::cout << usageText;
        return 0;
    case CommandLine::Action::ShowVersion:
        std::cout << versionText << "\n";
        return 0;
    default:
        break;
    }

    if (commandLine.action == CommandLine::Action::DebugAdapter && !commandLine.adapterWindow)
        return RunDebugAdapter(STDIN_FILENO, ProtocolOutput());

    if (commandLine.stimulus) {
        try {
            commandLine.machine.stimulus =
                std::make_shared<const std::vector<StimulusEvent>>(ReadStimulusFile(*commandLine.stimulus));
        } catch (const StimulusError& error) {
            return Complain(error.what(), exitFailure);
        }
    }
    PickPowerOnSeed(commandLine);

    FirmwareImage image;
    try {
        image = StartupImage(commandLine.image);
    } catch (const ImageFileError& error) {
        Complain(error.what(), exitFailure);
        if (!OpensWindow(commandLine)) return exitFailure;
        image = WindowFallback(error.what());
    }
    if (const std::string refusal = ImageRefusal(image.bytes.size(), commandLine.machine.model); !refusal.empty()) {
        return Complain(refusal, exitFailure);
    }
    std::unique_ptr<SerialPty> terminal;
    if (commandLine.serialPty) {
        try {
            terminal = std::make_unique<SerialPty>(std::cerr);
        } catch (const SerialPtyError& error) {
            return Complain(error.what(), exitFailure);
        }
        std::cerr << "vardek: the serial port is joined to " << terminal->name() << std::endl;
    }
    if (commandLine.action == CommandLine::Action::Console) return Console(commandLine, image, std::move(terminal));
    if (commandLine.action == CommandLine::Action::Render) {
        commandLine.render.machine = commandLine.machine;
        std::optional<PowerWatch> power;
        if (commandLine.power.Wanted()) power.emplace(commandLine.render, commandLine.power);
        RenderWatcher* watcher = power ? &*power : nullptr;
        try {
            std::optional<CountsWatch> counted;
            if (commandLine.counted.Wanted()) {
                counted.emplace(image, commandLine.counted, watcher);
                watcher = &*counted;
            }
            RenderToWav(image, commandLine.render, commandLine.renderOutput, commandLine.tonesOutput,
                        commandLine.serial, watcher, commandLine.vcdOutput);
            if (counted) counted->Commit();
        } catch (const RenderError& error) {
            return Complain(error.what(), exitFailure);
        } catch (const OutputFileError& error) {
            return Complain(error.what(), exitFailure);
        }
        if (power) std::cout << power->Report();
        return 0;
    }
    if (commandLine.action == CommandLine::Action::DebugAdapter) {
        const int protocol = ProtocolOutput();
        return runWindowed(
            argc, argv, image, commandLine.machine, commandLine.given,
            [protocol](WindowHost& window) { return AttachDebugAdapter(STDIN_FILENO, protocol, window); },
            std::move(terminal));
    }
    return runWindowed(argc, argv, image, commandLine.machine, commandLine.given, {}, std::move(terminal));
}

}  // namespace vardek
