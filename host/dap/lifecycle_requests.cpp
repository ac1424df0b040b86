// initialize, launch, configurationDone and disconnect: a session's way
// from its first request to its last.
#include <utility>

#include "core/instruction_counts.h"
#include "core/machine.h"
#include "host/dap/dap_session.h"
#include "host/debugger/coverage_file.h"
#include "host/files/replacing_file.h"
#include "host/image/image_file.h"
#include "host/run/stimulus.h"

namespace vardek::dap {

void Session::Initialize(const json& request) {
    if (state_ != State::New) Refuse("initialize was already done.");
    state_ = State::Initialized;
    Respond(request, {{"supportsConfigurationDoneRequest", true},
                      {"supportsSetVariable", true},
                      {"supportsEvaluateForHovers", true},
                      {"supportsReadMemoryRequest", true},
                      {"supportsWriteMemoryRequest", true},
                      {"supportsDisassembleRequest", true},
                      {"supportsInstructionBreakpoints", true},
                      {"supportsDataBreakpoints", true},
                      {"supportsSteppingGranularity", true},
                      {"exceptionBreakpointFilters",
                       json::array({{{"filter", "stackOverflow"},
                                     {"label", "Stack overflow"},
                                     {"description", "Stop when SP passes the top of RAM or a push lands on a global"},
                                     {"default", true}}})},
                      {"supportsTerminateRequest", false}});
}

void Session::Launch(const json& request) {
    if (state_ >= State::Launched) Refuse("A firmware image is already launched.");
    const auto arguments = ArgumentsOf<LaunchArguments>(request);
    const MachineSetup setup = LaunchedMachine(arguments);
    stopOnEntry_ = arguments.stopOnEntry;
    const FirmwareImage image = LaunchedImage(arguments);
    if (const std::string refusal = ImageRefusal(image.bytes.size(), setup.model); !refusal.empty()) Refuse(refusal);
    if (arguments.coverage) {
        try {
            RefuseCoverageOverInputs(*arguments.coverage, image.source);
        } catch (const OutputFileError& error) {
            Refuse(error.what());
        }
    }
    const Debugger::DebugFileStatus status = target_.Launch(image, setup);
    if (arguments.coverage) {
        coverage_ = *arguments.coverage;
        JoinCounting();  // the window's docks may count too: theirs are this image's counts as well
    }
    serialFeed_.Restart();
    serialStepsSeen_ = debugger_.StepsSinceReset();
    state_ = State::Launched;
    Respond(request);
    const std::string name = image.source.empty() ? std::string("the window's image") : image.source.string();
    for (const std::string& line : DescribeLoad(name, debugger_.ImageBytes(), status)) Output(line);
    Event("initialized");
}

// The "program" file; without one, the image the window runs.
FirmwareImage Session::LaunchedImage(const LaunchArguments& arguments) {
    if (!arguments.program) {
        if (std::optional<FirmwareImage> running = target_.RunningImage()) return std::move(*running);
        Refuse("The argument 'program' is missing.");
    }
    try {
        return LoadImage(*arguments.program);
    } catch (const ImageFileError& error) {
        Refuse(error.what());
    }
}

// The machine of the launch: the model, the part's crystal and its
// stimulus as given, what is not given as the target runs it. The stimulus
// file is read whole, and refused at its first bad line, before anything runs.
MachineSetup Session::LaunchedMachine(const LaunchArguments& arguments) {
    MachineSetup setup = target_.RunningMachine();
    if (arguments.model) setup.model = *arguments.model;
    if (arguments.crystalHz) {
        if (setup.model != MachineModel::At89c2051) Refuse("The argument 'crystal' goes with the model at89c2051.");
        setup.crystalHz = *arguments.crystalHz;
    }
    if (arguments.stimulus) {
        if (setup.model != MachineModel::At89c2051) Refuse("The argument 'stimulus' goes with the model at89c2051.");
        try {
            setup.stimulus = std::make_shared<const std::vector<StimulusEvent>>(ReadStimulusFile(*arguments.stimulus));
        } catch (const StimulusError& error) {
            Refuse(error.what());
        }
    }
    return setup;
}

void Session::ConfigurationDone(const json& request) {
    NeedLaunched();
    if (state_ == State::Configured) Refuse("configurationDone was already done.");
    state_ = State::Configured;
    Respond(request);
    if (stopOnEntry_) {
        Stopped("entry", "entry", {});
    } else {
        Event("continued", {{"threadId", threadId}, {"allThreadsContinued", true}});
        StartRunning();
    }
}

void Session::Disconnect(const json& request) {
    WriteCoverage();
    Respond(request);
    ended_ = true;
}

// What ran from the launch to the end of the session; a failure is told in
// the debug console, and the session ends all the same.
void Session::WriteCoverage() {
    if (!coverage_) return;
    const std::filesystem::path target = *std::exchange(coverage_, std::nullopt);  // leaves counting once
    LeaveCounting();
    const std::optional<std::filesystem::path>& image = debugger_.ImagePath();
    if (debugger_.DebugInfo() == nullptr || !image) {
        Output("The coverage file was not written: there is no debug file, so there are no C lines to cover.");
        return;
    }
    try {
        WriteCoverageFile(target, *image, *debugger_.DebugInfo());
    } catch (const OutputFileError& error) {
        Output(error.what());
    }
}

}  // namespace vardek::dap
