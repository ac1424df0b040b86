#include "program.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "debug_adapter.h"
#include "headless_render.h"
#include "image_file.h"
#include "machine.h"
#include "replacing_file.h"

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

    if (commandLine.action == CommandLine::Action::DebugAdapter) return RunDebugAdapter(STDIN_FILENO, STDOUT_FILENO);

    FirmwareImage image;
    try {
        image = StartupImage(commandLine.image);
    } catch (const ImageFileError& error) {
        Complain(error.what(), exitFailure);
        if (commandLine.action != CommandLine::Action::RunWindowed) return exitFailure;
        image = WindowFallback(error.what());
    }
    if (const std::string refusal = ImageRefusal(image.bytes.size(), commandLine.machine.model); !refusal.empty()) {
        return Complain(refusal, exitFailure);
    }
    if (commandLine.action == CommandLine::Action::Console) {
        // The file the image came from, for the console's debug file.
        const auto source = image.source.empty() ? std::nullopt : std::optional(image.source);
        return RunConsole(image, source, commandLine.machine, std::cin, std::cout, isatty(STDIN_FILENO) != 0);
    }
    if (commandLine.action == CommandLine::Action::Render) {
        commandLine.render.machine = commandLine.machine;
        try {
            RenderToWav(image, commandLine.render, commandLine.renderOutput, commandLine.tonesOutput);
        } catch (const RenderError& error) {
            return Complain(error.what(), exitFailure);
        } catch (const OutputFileError& error) {
            return Complain(error.what(), exitFailure);
        }
        return 0;
    }
    return runWindowed(argc, argv, image, commandLine.machine);
}
