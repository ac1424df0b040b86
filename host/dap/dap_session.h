// One debug session with a client: the state a session goes through
// (initialize, launch, configurationDone), its answers and events, and
// the requests, each family in its own file: lifecycle, breakpoints, run
// control, inspection, memory, disassembly and the serial port. The session makes every
// request of the one Debugger the console and the window use; a
// DebugTarget says how the machine under it starts, steps and runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dap/dap_arguments.h"
#include "host/dap/serial_output.h"
#include "host/dap/dap_transport.h"
#include "host/debugger/call_stack.h"
#include "host/debugger/console_commands.h"
#include "host/debugger/debugger.h"
#include "host/debugger/variables.h"
#include "host/image/firmware_image.h"
#include "host/run/machine_setup.h"

namespace vardek::dap {

// What the firmware did since the session last asked.
struct TargetNews {
    std::optional<StopEvent> stopped;  // it stands still here now
    bool resumed = false;              // it runs again, at another front end's word
};

// What the session runs the firmware on: the machine by itself (vardek
// --dap), or the window's live session (vardek --dap --window). The session
// makes all the requests; a target only says how the machine starts, steps
// and runs.
class DebugTarget {
public:
    virtual ~DebugTarget() = default;
    virtual Debugger& debugger() = 0;
    // The image a launch without a "program" runs; none when it needs one.
    virtual std::optional<FirmwareImage> RunningImage() = 0;
    // The machine a launch without a "model" runs on.
    virtual MachineSetup RunningMachine() = 0;
    // Starts `image` from reset on `setup`'s machine, standing still; throws
    // RequestError when it cannot.
    virtual Debugger::DebugFileStatus Launch(const FirmwareImage& image, const MachineSetup& setup) = 0;
    // One of the debugger's requests (a step, a console command) to its stop.
    virtual StopEvent Run(const std::function<StopEvent(Debugger&)>& request) = 0;
    virtual void Resume() = 0;
    virtual void Pause() = 0;
    // Runs a little of a running firmware, or looks how it runs elsewhere.
    virtual TargetNews Advance(bool running) = 0;
};

class Session {
public:
    Session(Outbox& outbox, DebugTarget& target, Inbox& inbox)
        : outbox_(outbox), target_(target), debugger_(target.debugger()), inbox_(inbox) {}

    // After disconnect, the end of the input or a client gone.
    bool ended() const { return ended_ || outbox_.broken(); }
    // Between continue and the stop it comes to.
    bool running() const { return running_; }

    // One message from the client.
    void Handle(const Incoming& incoming);
    // Runs a running firmware on a little, and tells the client what came
    // of it: a stop, the end of the program, or a continue made elsewhere.
    void Tick();
    // The window was closed under the session.
    void TargetGone();

private:
    enum class State { New, Initialized, Launched, Configured };
    using Handler = void (Session::*)(const json& request);
    struct Command {
        std::string_view name;
        Handler handler;
        bool whileRunning;  // may be answered between two batches of a run
    };
    static const Command commands[];
    static const Command* CommandNamed(const json& name);
    // A request that may be answered while the firmware runs.
    static bool AnswerableWhileRunning(const json& message);

    // A variables reference: what its variables are.
    struct Scope {
        enum class Kind { Locals, Globals, Registers, Parts };
        Kind kind;
        std::size_t frame = 0;
        Variable whole;  // Parts: of this variable
    };

    // One entry of a set-breakpoints request: the breakpoint it asks for,
    // or why it is none.
    struct Wanted {
        std::optional<Breakpoint> breakpoint;
        std::string refusal;
    };

    // ---------------------------------------------------------- the session (dap_session.cpp)
    void Send(json message);
    void Respond(const json& request, json body = json::object());
    void RespondError(const json& request, const std::string& message);
    void Event(const char* name, json body = json::object());
    void Output(const std::string& text);
    void WriteCoverage();
    void Dispatch(const json& message, bool running);
    void NeedLaunched() const;
    void NeedConfigured() const;
    const debug_info::DebugInfo& NeedDebugInfo() const;
    // Frames and variables references hold until the machine moves or is
    // changed: a load also replaces the debug file the frames point into.
    void ForgetStop();
    void ForgetStaleStop();

    // ---------------------------------------------------------- lifecycle_requests.cpp
    void Initialize(const json& request);
    void Launch(const json& request);
    FirmwareImage LaunchedImage(const LaunchArguments& arguments);
    MachineSetup LaunchedMachine(const LaunchArguments& arguments);
    void ConfigurationDone(const json& request);
    void Disconnect(const json& request);

    // ---------------------------------------------------------- breakpoint_requests.cpp
    void SetBreakpoints(const json& request);
    void SetInstructionBreakpoints(const json& request);
    void DataBreakpointInfo(const json& request);
    void SetDataBreakpoints(const json& request);
    void SetExceptionBreakpoints(const json& request);
    std::optional<std::uint8_t> DataAddressOf(const std::string& name);
    json ReplaceGroup(const std::string& group, const std::vector<Wanted>& wanted,
                      const std::function<json(const Breakpoint&)>& shown);

    // ---------------------------------------------------------- run_requests.cpp
    void Continue(const json& request);
    void Next(const json& request);
    void StepIn(const json& request);
    void StepOut(const json& request);
    void Pause(const json& request);
    void StepRequest(const json& request, const std::function<StopEvent(Debugger&)>& byLine,
                     const std::function<StopEvent(Debugger&)>& byInstruction);
    StopEvent RunOnTarget(const std::function<StopEvent(Debugger&)>& request);
    void AnswerWhileRunning();
    void StartRunning();
    void ReportStop(const StopEvent& event);
    void Stopped(const std::string& reason, const std::string& description, const json& hits);
    void Exited();

    // ---------------------------------------------------------- inspection_requests.cpp
    void Threads(const json& request);
    void StackTrace(const json& request);
    void Scopes(const json& request);
    void Variables(const json& request);
    void SetVariable(const json& request);
    void Evaluate(const json& request);
    bool RunConsoleCommand(const json& request, const std::string& line);
    const std::vector<StackFrame>& Frames();
    const StackFrame* SelectedFrame(std::int64_t frameId);
    json SourceOf(const std::string& file) const;
    int NewScope(Scope scope);
    const Scope& ScopeNumbered(std::int64_t reference);
    std::vector<Variable> VariablesOf(const Scope& scope);
    json VariableJson(const Variable& variable);

    // ---------------------------------------------------------- memory_requests.cpp
    void ReadMemory(const json& request);
    void WriteMemory(const json& request);

    // ---------------------------------------------------------- serial_requests.cpp
    static bool IsLineForRxd(const json& message);
    void SendToRxd(const json& request);
    void ForwardSerialOutput();

    // ---------------------------------------------------------- disassembly_requests.cpp
    void Disassemble(const json& request);
    std::vector<std::optional<DisassembledInstruction>> Around(std::uint16_t at, std::int64_t skip,
                                                               std::size_t count) const;
    std::vector<DisassembledInstruction> Before(std::uint16_t end, std::size_t count) const;

    Outbox& outbox_;
    DebugTarget& target_;
    Debugger& debugger_;
    Inbox& inbox_;
    CommandInterpreter console_{debugger_};
    State state_ = State::New;
    bool stopOnEntry_ = false;
    bool ended_ = false;
    std::optional<std::filesystem::path> coverage_;  // the launch's "coverage" tracefile
    bool running_ = false;
    std::int64_t nextSeq_ = 1;
    std::optional<std::vector<StackFrame>> frames_;
    std::vector<Scope> scopes_;
    std::uint64_t stopRevision_ = 0;                   // the debugger's Revision() frames_ and scopes_ hold for
    std::map<std::string, std::string> knownSources_;  // file name -> the path the client uses
    SerialOutputFeed serialFeed_;
    std::uint64_t serialStepsSeen_ = 0;  // the debugger's StepsSinceReset() at the last look at the port
};

// The thread the firmware runs on for the client: there is one.
inline constexpr int threadId = 1;

}  // namespace vardek::dap
