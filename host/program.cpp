#include "program.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "headless_render.h"
#include "image_file.h"
#include "machine.h"
#include "replacing_file.h"

namespace {

constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

// Where the image comes from, for the console's debug file: the one asked
// for, else the fixed image when it exists (else the built-in one).
std::optional<std::filesystem::path> ImageSource(const std::optional<std::filesystem::path>& requested) {
    if (requested) return requested;
    std::error_code error;
    if (std::filesystem::exists(FixedImagePath(), error)) return FixedImagePath();
    return std::nullopt;
}

int Complain(const std::string& message, int status) {
    std::cerr << "vardek: " << message << "\n";
    if (status == exitUsage) std::cerr << "Try 'vardek --help' for more information.\n";
    return status;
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

    FirmwareImage image;
    try {
        image = StartupImage(commandLine.image);
    } catch (const ImageFileError& error) {
        return Complain(error.what(), exitFailure);
    }
    if (const std::string refusal = ImageRefusal(image.bytes.size(), commandLine.machine.model); !refusal.empty()) {
        return Complain(refusal, exitFailure);
    }
    if (commandLine.action == CommandLine::Action::Console) {
        return RunConsole(image, ImageSource(commandLine.image), commandLine.machine, std::cin, std::cout,
                          isatty(STDIN_FILENO) != 0);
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
