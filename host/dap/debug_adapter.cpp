#include "host/dap/debug_adapter.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "host/text/c_literal.h"
#include "host/debugger/call_stack.h"
#include "host/debugger/console_commands.h"
#include "host/dap/dap_framing.h"
#include "host/debugger/debugger.h"
#include "host/text/hex_text.h"
#include "host/image/image_file.h"
#include "host/run/live_debug_session.h"
#include "core/machine.h"
#include "host/run/machine_run.h"
#include "host/run/machine_setup.h"
#include "core/machine_state.h"
#include "host/debugger/registers.h"
#include "host/debugger/variables.h"

namespace vardek {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr int threadId = 1;
// A continue runs in batches of this many steps, and answers the requests
// that came meanwhile between two batches.
constexpr std::uint64_t continueBatchSteps = 200'000;
// How long the reader waits for input before it looks whether the
// session has ended.
constexpr int readerPollMilliseconds = 50;
constexpr std::size_t maxDisassembledInstructions = 4096;
constexpr std::int64_t maxMemoryBytes = 65536;

// ------------------------------------------------------------------ base64

constexpr std::string_view base64Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = bytes[i] << 16;
        if (n > 1) group |= bytes[i + 1] << 8;
        if (n > 2) group |= bytes[i + 2];
        for (std::size_t k = 0; k < 4; ++k) text += k <= n ? base64Digits[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> FromBase64(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    std::uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        const std::size_t digit = base64Digits.find(c);
        if (digit == std::string_view::npos) return std::nullopt;
        group = group << 6 | static_cast<std::uint32_t>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(group >> bits));
        }
    }
    return bytes;
}

// ------------------------------------------------------------------ input

struct Incoming {
    enum class Kind { Message, Malformed, End };
    Kind kind = Kind::End;
    json message;
    std::string error;
};

// A request the client cannot make now, or with these arguments: the
// message of its error response.
class RequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Refuse(const std::string& message) { throw RequestError(message); }

// The queue between the reader thread and the session, and the pause that
// a request for it makes in a run going on.
class Inbox {
public:
    explicit Inbox(Debugger& debugger) : debugger_(debugger) {}

    void Push(Incoming incoming) {
        const bool interrupts =
            incoming.kind == Incoming::Kind::End ||
            (incoming.kind == Incoming::Kind::Message && (incoming.message.value("command", json()) == "pause" ||
                                                          incoming.message.value("command", json()) == "disconnect"));
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(incoming));
        if (interrupts && running_) debugger_.RequestPause();
        ready_.notify_one();
    }
    Incoming Pop() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty(); });
        return Take();
    }
    std::optional<Incoming> TryPop() {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return std::nullopt;
        return Take();
    }
    // A run of the Debugger the client may interrupt, for as long as it lives.
    class Run {
    public:
        Run(Inbox& inbox, bool interruptible) : inbox_(inbox) { inbox_.SetRunning(interruptible); }
        ~Run() { inbox_.SetRunning(false); }
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

    private:
        Inbox& inbox_;
    };

private:
    // A pause asked for before a run starts is not one for it.
    void SetRunning(bool running) {
        std::lock_guard lock(mutex_);
        if (running) debugger_.CancelPauseRequest();
        running_ = running;
    }
    Incoming Take() {
        Incoming incoming = std::move(queue_.front());
        queue_.pop_front();
        return incoming;
    }
    Debugger& debugger_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Incoming> queue_;
    bool running_ = false;
};

void Classify(const dap::Frame& frame, Inbox& inbox) {
    if (const auto* error = std::get_if<dap::FramingError>(&frame)) {
        inbox.Push({Incoming::Kind::Malformed, {}, error->message});
        return;
    }
    json message = json::parse(std::get<std::string>(frame), nullptr, false);
    if (message.is_discarded()) {
        inbox.Push({Incoming::Kind::Malformed, {}, "A message is not valid JSON."});
    } else if (!message.is_object()) {
        inbox.Push({Incoming::Kind::Malformed, {}, "A message is JSON but not an object."});
    } else {
        inbox.Push({Incoming::Kind::Message, std::move(message), {}});
    }
}

// Reads until the end of the input or until `stop`; the last thing queued
// is always an End.
void ReadMessages(int fd, Inbox& inbox, const std::atomic<bool>& stop) {
    dap::FrameReader reader;
    char chunk[16384];
    while (!stop.load()) {
        pollfd poller{fd, POLLIN, 0};
        const int ready = poll(&poller, 1, readerPollMilliseconds);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;
        const ssize_t got = ready < 0 ? -1 : read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        reader.Feed(std::string_view(chunk, static_cast<std::size_t>(got)));
        for (dap::Frame frame; reader.Next(frame);) Classify(frame, inbox);
    }
    inbox.Push({Incoming::Kind::End, {}, {}});
}

// ------------------------------------------------------------------ arguments

const json& Arguments(const json& request) {
    static const json none = json::object();
    const auto found = request.find("arguments");
    if (found == request.end()) return none;
    if (!found->is_object()) Refuse("The arguments are not an object.");
    return *found;
}

const json& Required(const json& arguments, const char* name) {
    const auto found = arguments.find(name);
    if (found == arguments.end() || found->is_null()) Refuse(std::string("The argument '") + name + "' is missing.");
    return *found;
}

const json& RequiredList(const json& arguments, const char* name) {
    const json& value = Required(arguments, name);
    if (!value.is_array()) Refuse(std::string("The argument '") + name + "' is not a list.");
    return value;
}

std::string RequiredString(const json& arguments, const char* name) {
    const json& value = Required(arguments, name);
    if (!value.is_string()) Refuse(std::string("The argument '") + name + "' is not a string.");
    return value.get<std::string>();
}

std::int64_t Integer(const json& value, const char* name, std::int64_t least, std::int64_t most) {
    if (!value.is_number_integer()) Refuse(std::string("The argument '") + name + "' is not a whole number.");
    const auto number = value.get<std::int64_t>();
    if (number < least || number > most)
        Refuse(std::string("The argument '") + name + "' is " + std::to_string(number) + ", outside " +
               std::to_string(least) + " to " + std::to_string(most) + ".");
    return number;
}

std::int64_t OptionalInteger(const json& arguments, const char* name, std::int64_t fallback, std::int64_t least,
                             std::int64_t most) {
    const auto found = arguments.find(name);
    if (found == arguments.end() || found->is_null()) return fallback;
    return Integer(*found, name, least, most);
}

bool OptionalBool(const json& arguments, const char* name) {
    const auto found = arguments.find(name);
    if (found == arguments.end() || found->is_null()) return false;
    if (!found->is_boolean()) Refuse(std::string("The argument '") + name + "' is not true or false.");
    return found->get<bool>();
}

// "iram", "sfr:0x90", "xram:0x0100", "code:0x0068"; a bare "0x0068" is
// program memory, as disassembly references are.
std::pair<MemorySpace, std::int64_t> MemoryReference(const std::string& reference) {
    const std::size_t colon = reference.find(':');
    const std::string name = reference.substr(0, colon);
    std::optional<MemorySpace> space = MemorySpaceNamed(name);
    std::string number = colon == std::string::npos ? std::string() : reference.substr(colon + 1);
    if (!space && colon == std::string::npos && reference.starts_with("0x")) {
        space = MemorySpace::Code;
        number = reference;
    }
    if (!space)
        Refuse("The memory reference '" + reference +
               "' names no memory; say iram, sfr, xram or code, as in sfr:0x90.");
    if (number.empty()) return {*space, InfoOf(*space).first};
    const std::optional<std::uint64_t> address = ParseCLiteral(number);
    if (!address || *address > 0xFFFF) Refuse("The memory reference '" + reference + "' has no address in range.");
    return {*space, static_cast<std::int64_t>(*address)};
}

std::string ReferenceText(MemorySpace space, std::uint32_t address) {
    return std::string(InfoOf(space).name) + ":" + HexText(address, InfoOf(space).addressDigits);
}

// ------------------------------------------------------------------ targets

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

// vardek --dap: the session runs the machine in batches of steps between
// the messages.
class MachineTarget : public DebugTarget {
public:
    Debugger& debugger() override { return debugger_; }
    std::optional<FirmwareImage> RunningImage() override { return std::nullopt; }
    MachineSetup RunningMachine() override { return {}; }
    Debugger::DebugFileStatus Launch(const FirmwareImage& image, const MachineSetup& setup) override {
        run_.Start(image.bytes, setup);  // the machine every reset keeps to
        return debugger_.Attach(image, image.source);
    }
    StopEvent Run(const std::function<StopEvent(Debugger&)>& request) override { return request(debugger_); }
    void Resume() override { pauseAsked_ = false; }
    void Pause() override { pauseAsked_ = true; }
    TargetNews Advance(bool running) override {
        if (!running) return {};
        if (pauseAsked_) {
            pauseAsked_ = false;
            return {StopEvent{StopReason::Paused, 0, machine.pc}};
        }
        const StopEvent event = debugger_.Run(continueBatchSteps);
        if (event.reason == StopReason::StepLimit) return {};
        return {event};
    }

private:
    MachineRun run_;
    Debugger debugger_{run_};
    bool pauseAsked_ = false;
};

// vardek --dap --window: the window runs the firmware in real time with its
// sound and shows every stop; the session asks its live debug session, and
// hears of what the window's own Debug menu did.
class WindowTarget : public DebugTarget {
public:
    explicit WindowTarget(WindowHost& window) : window_(window), session_(window.debugSession()) {
        session_.Pause();  // nothing runs before the editor has set its breakpoints
        Seen();
    }
    Debugger& debugger() override { return session_.debugger(); }
    std::optional<FirmwareImage> RunningImage() override { return session_.debugger().Image(); }
    MachineSetup RunningMachine() override { return session_.run().setup(); }
    Debugger::DebugFileStatus Launch(const FirmwareImage& image, const MachineSetup& setup) override {
        if (const std::string refusal = window_.StartImage(image, setup); !refusal.empty()) Refuse(refusal);
        session_.Pause();
        Seen();
        return session_.debugFile();
    }
    StopEvent Run(const std::function<StopEvent(Debugger&)>& request) override {
        const StopEvent event = session_.Run(request);
        Seen();
        return event;
    }
    void Resume() override {
        session_.Continue();
        Seen();
    }
    void Pause() override { session_.Pause(); }  // Advance reports the stop
    // Between two looks the window may have run on and stopped again: a
    // breakpoint within the first slice after its Continue.
    TargetNews Advance(bool running) override {
        const std::uint64_t moves = session_.transitions() - seen_;
        if (moves == 0) return {};
        Seen();
        TargetNews news;
        news.resumed = !running && (!session_.paused() || moves >= 2);
        if (session_.paused() && session_.lastStop()) news.stopped = *session_.lastStop();
        return news;
    }

private:
    void Seen() { seen_ = session_.transitions(); }

    WindowHost& window_;
    LiveDebugSession& session_;
    std::uint64_t seen_ = 0;
};

// ------------------------------------------------------------------ the session

class Session {
public:
    Session(int outputFd, DebugTarget& target, Inbox& inbox)
        : out_(outputFd), target_(target), debugger_(target.debugger()), inbox_(inbox) {}

    // After disconnect, the end of the input or a client gone.
    bool ended() const { return ended_; }
    // Between continue and the stop it comes to.
    bool running() const { return running_; }

    // One message from the client.
    void Handle(const Incoming& incoming) {
        if (incoming.kind == Incoming::Kind::End) {
            ended_ = true;
            return;
        }
        if (incoming.kind == Incoming::Kind::Malformed) return RespondError(json::object(), incoming.error);
        const json& message = incoming.message;
        try {
            Dispatch(message, running_);
        } catch (const RequestError& error) {
            RespondError(message, error.what());
        } catch (const DebuggerError& error) {
            RespondError(message, error.what());
        } catch (const VariableError& error) {
            RespondError(message, error.what());
        } catch (const json::exception& error) {
            RespondError(message, std::string("A request's arguments are not as expected: ") + error.what());
        } catch (const std::exception& error) {
            RespondError(message, error.what());
        }
    }

    // Runs a running firmware on a little, and tells the client what came
    // of it: a stop, the end of the program, or a continue made elsewhere.
    void Tick() {
        if (ended_ || state_ != State::Configured) return;
        const TargetNews news = [this] {
            const Inbox::Run run(inbox_, running_);
            return target_.Advance(running_);
        }();
        if (news.resumed) {
            ForgetStop();
            running_ = true;
            Event("continued", {{"threadId", threadId}, {"allThreadsContinued", true}});
        }
        if (news.stopped) {
            running_ = false;
            ReportStop(*news.stopped);
        } else if (running_ && ProgramEnded()) {
            running_ = false;
            Exited();
        }
    }

    // The window was closed under the session.
    void TargetGone() {
        if (ended_) return;
        Event("terminated");
        ended_ = true;
    }

private:
    enum class State { New, Initialized, Launched, Configured };
    using Handler = void (Session::*)(const json& request);
    struct Command {
        std::string_view name;
        Handler handler;
        bool whileRunning;  // may be answered between two batches of a run
    };
    static const Command commands[];

    // A variables reference: what its variables are.
    struct Scope {
        enum class Kind { Locals, Globals, Registers, Parts };
        Kind kind;
        std::size_t frame = 0;
        Variable whole;  // Parts: of this variable
    };

    // ---------------------------------------------------------- output

    void Send(json message) {
        message["seq"] = nextSeq_++;
        const std::string bytes = dap::Framed(message.dump(-1, ' ', false, json::error_handler_t::replace));
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t wrote = write(out_, bytes.data() + done, bytes.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                ended_ = true;  // the client is gone
                return;
            }
            done += static_cast<std::size_t>(wrote);
        }
    }
    void Respond(const json& request, json body = json::object()) {
        Send({{"type", "response"},
              {"request_seq", SeqOf(request)},
              {"success", true},
              {"command", request.value("command", "")},
              {"body", std::move(body)}});
    }
    void RespondError(const json& request, const std::string& message) {
        const json command = request.is_object() ? request.value("command", json("")) : json("");
        Send({{"type", "response"},
              {"request_seq", SeqOf(request)},
              {"success", false},
              {"command", command.is_string() ? command : json("")},
              {"message", message},
              {"body", {{"error", {{"id", 1}, {"format", message}}}}}});
    }
    // 0 for a message without a usable seq, which is answered all the same.
    static std::int64_t SeqOf(const json& request) {
        if (!request.is_object()) return 0;
        const auto seq = request.find("seq");
        return seq != request.end() && seq->is_number_integer() ? seq->get<std::int64_t>() : 0;
    }
    void Event(const char* name, json body = json::object()) {
        Send({{"type", "event"}, {"event", name}, {"body", std::move(body)}});
    }
    void Output(const std::string& text) { Event("output", {{"category", "console"}, {"output", text + "\n"}}); }

    // ---------------------------------------------------------- dispatch

    void Dispatch(const json& message, bool running);

    void NeedLaunched() const {
        if (state_ < State::Launched) Refuse("No firmware is launched yet.");
    }
    const debug_info::DebugInfo& NeedDebugInfo() const {
        NeedLaunched();
        if (debugger_.DebugInfo() == nullptr) Refuse("There is no debug file beside the image, so no C variables.");
        return *debugger_.DebugInfo();
    }

    // ---------------------------------------------------------- set-up

    void Initialize(const json& request) {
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
                          {"supportsTerminateRequest", false}});
    }

    void Launch(const json& request) {
        if (state_ >= State::Launched) Refuse("A firmware image is already launched.");
        const json& arguments = Arguments(request);
        const MachineSetup setup = LaunchedMachine(arguments, target_.RunningMachine());
        stopOnEntry_ = OptionalBool(arguments, "stopOnEntry");
        const FirmwareImage image = LaunchedImage(arguments);
        if (const std::string refusal = ImageRefusal(image.bytes.size(), setup.model); !refusal.empty())
            Refuse(refusal);
        const Debugger::DebugFileStatus status = target_.Launch(image, setup);
        state_ = State::Launched;
        Respond(request);
        const std::string name = image.source.empty() ? std::string("the window's image") : image.source.string();
        for (const std::string& line : DescribeLoad(name, debugger_.ImageBytes(), status)) Output(line);
        Event("initialized");
    }

    // The "program" file; without one, the image the window runs.
    FirmwareImage LaunchedImage(const json& arguments) {
        const auto given = arguments.find("program");
        const std::optional<FirmwareImage> running = target_.RunningImage();
        if ((given == arguments.end() || given->is_null()) && running) return *running;
        const std::string program = RequiredString(arguments, "program");
        try {
            return LoadImage(program);
        } catch (const ImageFileError& error) {
            Refuse(error.what());
        }
    }

    // The machine of the launch: "model" designed (the default) or
    // at89c2051, and the part's "crystal" in Hz; what is not given is as
    // `running` has it.
    static MachineSetup LaunchedMachine(const json& arguments, const MachineSetup& running) {
        MachineSetup setup = running;
        const auto given = [&](const char* name) {
            const auto found = arguments.find(name);
            return found != arguments.end() && !found->is_null() ? &*found : nullptr;
        };
        if (const json* model = given("model")) {
            if (!model->is_string()) Refuse("The argument 'model' is not a string.");
            if (*model == "at89c2051") {
                setup.model = MachineModel::At89c2051;
            } else if (*model == "designed") {
                setup.model = MachineModel::Designed;
            } else {
                Refuse("The model '" + model->get<std::string>() + "' is not \"designed\" or \"at89c2051\".");
            }
        }
        if (const json* crystal = given("crystal")) {
            if (!crystal->is_number_integer() || crystal->get<std::int64_t>() < minCrystalHz ||
                crystal->get<std::int64_t>() > maxCrystalHz)
                Refuse("The argument 'crystal' is the crystal's frequency in whole Hz, from 1000 to 24000000.");
            if (setup.model != MachineModel::At89c2051) Refuse("The argument 'crystal' goes with the model at89c2051.");
            setup.crystalHz = static_cast<std::uint32_t>(crystal->get<std::int64_t>());
        }
        return setup;
    }

    void ConfigurationDone(const json& request) {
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

    void Disconnect(const json& request) {
        Respond(request);
        ended_ = true;
    }

    // ---------------------------------------------------------- breakpoints

    void SetBreakpoints(const json& request) {
        NeedLaunched();
        const json& arguments = Arguments(request);
        const json& source = Required(arguments, "source");
        if (!source.is_object()) Refuse("The argument 'source' is not an object.");
        const std::string path = RequiredString(source, "path");
        knownSources_[fs::path(path).filename().string()] = path;
        Replace(sourceBreakpoints_[path]);
        json answers = json::array();
        const auto found = arguments.find("breakpoints");
        for (const json& wanted : found != arguments.end() && found->is_array() ? *found : json::array()) {
            const auto line = Integer(Required(wanted, "line"), "line", 1, 1'000'000);
            try {
                const Breakpoint& breakpoint =
                    debugger_.AddSourceBreakpoint(fs::path(path).filename().string(), static_cast<unsigned>(line));
                sourceBreakpoints_[path].push_back(breakpoint.number);
                answers.push_back({{"id", breakpoint.number},
                                   {"verified", true},
                                   {"line", breakpoint.line},
                                   {"source", {{"path", path}}},
                                   {"instructionReference", HexText(breakpoint.addresses.front(), 4)}});
            } catch (const DebuggerError& error) {
                answers.push_back({{"verified", false}, {"line", line}, {"message", error.what()}});
            }
        }
        Respond(request, {{"breakpoints", answers}});
    }

    void SetInstructionBreakpoints(const json& request) {
        NeedLaunched();
        const json& wanted = RequiredList(Arguments(request), "breakpoints");
        Replace(instructionBreakpoints_);
        json answers = json::array();
        for (const json& one : wanted) {
            const auto [space, address] = MemoryReference(RequiredString(one, "instructionReference"));
            const auto offset = OptionalInteger(one, "offset", 0, -0xFFFF, 0xFFFF);
            if (space != MemorySpace::Code || address + offset < 0 || address + offset > 0xFFFF) {
                answers.push_back({{"verified", false}, {"message", "An instruction breakpoint is a code address."}});
                continue;
            }
            const Breakpoint& breakpoint = debugger_.AddCodeBreakpoint(static_cast<std::uint16_t>(address + offset));
            instructionBreakpoints_.push_back(breakpoint.number);
            answers.push_back({{"id", breakpoint.number},
                               {"verified", true},
                               {"instructionReference", HexText(breakpoint.addresses.front(), 4)}});
        }
        Respond(request, {{"breakpoints", answers}});
    }

    // A data breakpoint's id is the byte's reference, "sfr:0x90": a name
    // of a register or a one-byte-or-more variable in internal RAM.
    void DataBreakpointInfo(const json& request) {
        NeedLaunched();
        const std::string name = RequiredString(Arguments(request), "name");
        const std::optional<std::uint8_t> address = DataAddressOf(name);
        if (!address) {
            Respond(request,
                    {{"dataId", nullptr}, {"description", name + " is not a byte of internal RAM or an SFR."}});
            return;
        }
        const MemorySpace space = *address < 0x80 ? MemorySpace::Iram : MemorySpace::Sfr;
        Respond(request,
                {{"dataId", ReferenceText(space, *address)},
                 {"description", "when the firmware changes " + name + " (" + ReferenceText(space, *address) + ")"},
                 {"accessTypes", {"write"}},
                 {"canPersist", true}});
    }

    std::optional<std::uint8_t> DataAddressOf(const std::string& name) {
        for (const RegisterEntry& entry : RegisterEntries(debugger_))
            if (entry.iramAddress && EqualNoCase(entry.name, name)) return entry.iramAddress;
        for (int address = 0x80; address <= 0xFF; ++address) {
            const auto sfrName = SfrName(static_cast<std::uint8_t>(address));
            if (sfrName && EqualNoCase(std::string(*sfrName), name)) return static_cast<std::uint8_t>(address);
        }
        if (debugger_.DebugInfo() != nullptr) {
            try {
                const Variable variable = FindVariable(*debugger_.DebugInfo(), SelectedFrame(0), name);
                const Storage& storage = variable.storage;
                if (storage.kind == Storage::Kind::Memory &&
                    (storage.space == 'E' || storage.space == 'G' || storage.space == 'B' || storage.space == 'I'))
                    return static_cast<std::uint8_t>(storage.address);
                if (storage.kind == Storage::Kind::Registers) return storage.registers.front();
            } catch (const VariableError&) {}
        }
        if (const auto [space, address] = TryReference(name);
            space && *space != MemorySpace::Xram && *space != MemorySpace::Code)
            return static_cast<std::uint8_t>(address);
        return std::nullopt;
    }

    static std::pair<std::optional<MemorySpace>, std::int64_t> TryReference(const std::string& text) {
        try {
            const auto [space, address] = MemoryReference(text);
            if (space == MemorySpace::Code && !text.starts_with("code")) {  // a bare number: iram or SFR
                if (address > 0xFF) return {std::nullopt, 0};
                return {address < 0x80 ? MemorySpace::Iram : MemorySpace::Sfr, address};
            }
            return {space, address};
        } catch (const RequestError&) {
            return {std::nullopt, 0};
        }
    }

    static bool EqualNoCase(const std::string& a, const std::string& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    }

    void SetDataBreakpoints(const json& request) {
        NeedLaunched();
        const json& wanted = RequiredList(Arguments(request), "breakpoints");
        Replace(dataBreakpoints_);
        json answers = json::array();
        for (const json& one : wanted) {
            const std::string id = RequiredString(one, "dataId");
            const auto [space, address] = TryReference(id);
            if (!space || (*space != MemorySpace::Iram && *space != MemorySpace::Sfr) || address > 0xFF) {
                answers.push_back({{"verified", false}, {"message", "'" + id + "' is not an iram or sfr byte."}});
                continue;
            }
            const Breakpoint& watch = debugger_.AddWatch(static_cast<std::uint8_t>(address));
            dataBreakpoints_.push_back(watch.number);
            answers.push_back({{"id", watch.number}, {"verified", true}});
        }
        Respond(request, {{"breakpoints", answers}});
    }

    // The firmware has no exceptions; editors may ask all the same.
    void SetExceptionBreakpoints(const json& request) { Respond(request, {{"breakpoints", json::array()}}); }

    // Deletes the breakpoints a request made before, to make them anew.
    void Replace(std::vector<int>& numbers) {
        for (int number : numbers) debugger_.DeleteBreakpoint(number);
        numbers.clear();
    }

    // ---------------------------------------------------------- running

    void Continue(const json& request) {
        NeedConfigured();
        Respond(request, {{"allThreadsContinued", true}});
        StartRunning();
    }
    void Next(const json& request) { StepRequest(request, &Debugger::NextLine, &Debugger::StepOver); }
    void StepIn(const json& request) {
        StepRequest(request, &Debugger::StepLine, [](Debugger& debugger) { return debugger.Step(1); });
    }
    void StepOut(const json& request) { StepRequest(request, &Debugger::StepOut, &Debugger::StepOut); }

    void StepRequest(const json& request, const std::function<StopEvent(Debugger&)>& byLine,
                     const std::function<StopEvent(Debugger&)>& byInstruction) {
        NeedConfigured();
        const bool instruction = Arguments(request).value("granularity", json("")) == "instruction";
        Respond(request);
        ForgetStop();
        ReportStop(RunOnTarget(instruction ? byInstruction : byLine));
    }

    // A step or a console command on the target, which a pause or a
    // disconnect from the client interrupts.
    StopEvent RunOnTarget(const std::function<StopEvent(Debugger&)>& request) {
        const Inbox::Run run(inbox_, true);
        return target_.Run(request);
    }

    void NeedConfigured() const {
        NeedLaunched();
        if (state_ != State::Configured) Refuse("The session is not configured yet: configurationDone comes first.");
    }

    // The firmware runs until Tick finds it stopped.
    void StartRunning() {
        ForgetStop();
        target_.Resume();
        running_ = true;
    }

    void Pause(const json& request) {
        Respond(request);
        if (running_) target_.Pause();  // a line step got it from the reader
    }

    // The firmware has stopped for good: it jumps to itself with
    // interrupts off, as `while (1) {}` compiles.
    static bool ProgramEnded() {
        const std::uint16_t pc = machine.pc;
        const std::uint8_t opcode = machine.code[pc];
        const auto operand = [&](int k) { return machine.code[static_cast<std::uint16_t>(pc + k)]; };
        const bool interruptsOn = (machine.iram[sfr::IE] & 0x80) != 0;
        if (interruptsOn) return false;
        if (opcode == 0x80) return operand(1) == 0xFE;                    // SJMP .
        if (opcode == 0x02) return (operand(1) << 8 | operand(2)) == pc;  // LJMP .
        if ((opcode & 0x1F) == 0x01) {                                    // AJMP .
            const std::uint16_t next = pc + 2;
            return ((next & 0xF800) | (opcode >> 5) << 8 | operand(1)) == pc;
        }
        return false;
    }

    void Exited() {
        Output("The firmware has stopped for good at " + HexText(machine.pc, 4) +
               ": it jumps to itself with interrupts off.");
        Event("exited", {{"exitCode", 0}});
        Event("terminated");
    }

    void ReportStop(const StopEvent& event) {
        if (ended_) return;
        std::string reason = "step";
        json hits = json::array();
        if (event.reason == StopReason::Breakpoint || event.reason == StopReason::Watch) {
            const auto& breakpoints = debugger_.Breakpoints();
            const auto found = std::find_if(breakpoints.begin(), breakpoints.end(),
                                            [&](const Breakpoint& b) { return b.number == event.breakpoint; });
            hits.push_back(event.breakpoint);
            if (found == breakpoints.end() || found->kind == Breakpoint::Kind::Source) reason = "breakpoint";
            if (found != breakpoints.end() && found->kind == Breakpoint::Kind::Code) reason = "instruction breakpoint";
            if (event.reason == StopReason::Watch) reason = "data breakpoint";
        } else if (event.reason == StopReason::Paused) {
            reason = "pause";
        }
        Stopped(reason, DescribeStop(event, debugger_), hits);
        if (ProgramEnded()) Exited();
    }

    void Stopped(const std::string& reason, const std::string& description, const json& hits) {
        ForgetStop();
        json body = {
            {"reason", reason}, {"description", description}, {"threadId", threadId}, {"allThreadsStopped", true}};
        if (!hits.empty()) body["hitBreakpointIds"] = hits;
        Event("stopped", body);
    }

    // Frames and variables references hold until the machine moves or is
    // changed: a load also replaces the debug file the frames point into.
    void ForgetStop() {
        frames_.reset();
        scopes_.clear();
        stopRevision_ = debugger_.Revision();
    }
    void ForgetStaleStop() {
        if (stopRevision_ != debugger_.Revision()) ForgetStop();
    }

    // ---------------------------------------------------------- inspection

    void Threads(const json& request) { Respond(request, {{"threads", {{{"id", threadId}, {"name", "8051"}}}}}); }

    const std::vector<StackFrame>& Frames() {
        ForgetStaleStop();
        if (!frames_) frames_ = CallStack(debugger_.DebugInfo());
        return *frames_;
    }
    const StackFrame* SelectedFrame(std::int64_t frameId) {
        if (frameId < 0 || static_cast<std::size_t>(frameId) >= Frames().size()) return nullptr;
        return &Frames()[static_cast<std::size_t>(frameId)];
    }
    const StackFrame& FrameArgument(const json& arguments) {
        const StackFrame* frame = SelectedFrame(Integer(Required(arguments, "frameId"), "frameId", 0, INT32_MAX));
        if (frame == nullptr) Refuse("There is no such frame now.");
        return *frame;
    }

    json SourceOf(const std::string& file) const {
        if (const auto known = knownSources_.find(fs::path(file).filename().string()); known != knownSources_.end())
            return {{"name", fs::path(file).filename().string()}, {"path", known->second}};
        fs::path path = file;
        if (path.is_relative() && debugger_.ImagePath()) {
            std::error_code error;
            const fs::path beside = debugger_.ImagePath()->parent_path() / path;
            if (fs::exists(beside, error)) path = beside;
        }
        return {{"name", path.filename().string()}, {"path", path.string()}};
    }

    void StackTrace(const json& request) {
        NeedLaunched();
        const json& arguments = Arguments(request);
        const auto start = OptionalInteger(arguments, "startFrame", 0, 0, INT32_MAX);
        const auto levels = OptionalInteger(arguments, "levels", 0, 0, INT32_MAX);
        const std::vector<StackFrame>& frames = Frames();
        json shown = json::array();
        for (std::size_t i = static_cast<std::size_t>(start); i < frames.size(); ++i) {
            if (levels > 0 && shown.size() >= static_cast<std::size_t>(levels)) break;
            const StackFrame& frame = frames[i];
            json one = {{"id", i},
                        {"name", frame.function ? frame.function->Name() : HexText(frame.pc, 4)},
                        {"line", frame.line ? frame.line->line : 0},
                        {"column", 0},
                        {"instructionPointerReference", HexText(frame.pc, 4)}};
            if (frame.line) one["source"] = SourceOf(frame.line->file);
            if (frame.interrupted) one["presentationHint"] = "label";
            shown.push_back(one);
        }
        Respond(request, {{"stackFrames", shown}, {"totalFrames", frames.size()}});
    }

    int NewScope(Scope scope) {
        scopes_.push_back(std::move(scope));
        return static_cast<int>(scopes_.size());
    }

    void Scopes(const json& request) {
        NeedLaunched();
        const json& arguments = Arguments(request);
        const StackFrame& frame = FrameArgument(arguments);
        const auto index = static_cast<std::size_t>(&frame - Frames().data());
        json scopes = json::array();
        if (debugger_.DebugInfo() != nullptr) {
            scopes.push_back({{"name", "Locals"},
                              {"presentationHint", "locals"},
                              {"variablesReference", NewScope({Scope::Kind::Locals, index, {}})},
                              {"expensive", false}});
            scopes.push_back({{"name", "Globals"},
                              {"variablesReference", NewScope({Scope::Kind::Globals, index, {}})},
                              {"expensive", false}});
        }
        scopes.push_back({{"name", "Registers"},
                          {"presentationHint", "registers"},
                          {"variablesReference", NewScope({Scope::Kind::Registers, index, {}})},
                          {"expensive", false}});
        Respond(request, {{"scopes", scopes}});
    }

    const Scope& ScopeArgument(const json& arguments) {
        ForgetStaleStop();
        const auto reference = Integer(Required(arguments, "variablesReference"), "variablesReference", 1, INT32_MAX);
        if (static_cast<std::size_t>(reference) > scopes_.size())
            Refuse("The variables reference " + std::to_string(reference) + " is not one of this stop.");
        return scopes_[static_cast<std::size_t>(reference) - 1];
    }

    std::vector<Variable> VariablesOf(const Scope& scope) {
        const debug_info::DebugInfo& info = NeedDebugInfo();
        switch (scope.kind) {
        case Scope::Kind::Locals:
            return LocalsOf(info, Frames()[scope.frame]);
        case Scope::Kind::Globals:
            return GlobalsOf(info);
        case Scope::Kind::Parts:
            return PartsOf(scope.whole, info);
        case Scope::Kind::Registers:
            break;
        }
        return {};
    }

    json VariableJson(const Variable& variable, const char* nameKey) {
        std::string type = TypeName(variable.type);
        if (!variable.note.empty()) type += " (" + variable.note + ")";
        json one = {
            {nameKey, variable.name}, {"value", ValueText(variable)}, {"type", type}, {"variablesReference", 0}};
        if (!PartsOf(variable, *debugger_.DebugInfo()).empty())
            one["variablesReference"] = NewScope({Scope::Kind::Parts, 0, variable});
        if (const auto reference = MemoryOf(variable.storage)) one["memoryReference"] = *reference;
        return one;
    }

    static std::optional<std::string> MemoryOf(const Storage& storage) {
        if (storage.kind != Storage::Kind::Memory) return std::nullopt;
        switch (storage.space) {
        case 'A':
        case 'F':
            return ReferenceText(MemorySpace::Xram, storage.address);
        case 'C':
        case 'D':
            return ReferenceText(MemorySpace::Code, storage.address);
        default:
            return ReferenceText(storage.address < 0x80 ? MemorySpace::Iram : MemorySpace::Sfr, storage.address & 0xFF);
        }
    }

    void Variables(const json& request) {
        NeedLaunched();
        const Scope scope = ScopeArgument(Arguments(request));
        json shown = json::array();
        if (scope.kind == Scope::Kind::Registers) {
            for (const RegisterEntry& entry : RegisterEntries(debugger_))
                shown.push_back({{"name", entry.name}, {"value", entry.text}, {"variablesReference", 0}});
        } else {
            for (const Variable& variable : VariablesOf(scope)) shown.push_back(VariableJson(variable, "name"));
        }
        Respond(request, {{"variables", shown}});
    }

    void SetVariable(const json& request) {
        NeedConfigured();
        const json& arguments = Arguments(request);
        const Scope scope = ScopeArgument(arguments);
        const std::string name = RequiredString(arguments, "name");
        const std::string value = RequiredString(arguments, "value");
        if (scope.kind == Scope::Kind::Registers) {
            SetRegister(name, value);
            Respond(request, {{"value", RegisterText(name)}});
            return;
        }
        for (const Variable& variable : VariablesOf(scope)) {
            if (variable.name != name) continue;
            WriteValue(variable, value);
            debugger_.NoteMachineEdit();
            Respond(request, {{"value", ValueText(variable)}});
            return;
        }
        Refuse("There is no variable " + name + " there.");
    }

    std::string RegisterText(const std::string& name) {
        for (const RegisterEntry& entry : RegisterEntries(debugger_))
            if (EqualNoCase(entry.name, name)) return entry.text;
        Refuse("There is no register " + name + ".");
    }

    void SetRegister(const std::string& name, const std::string& text) {
        const std::optional<std::uint64_t> value = ParseCLiteral(text);
        if (EqualNoCase(name, "PC")) {
            if (!value || *value > 0xFFFF) Refuse("PC takes an address from 0x0000 to 0xffff, not '" + text + "'.");
            debugger_.SetPc(static_cast<std::uint16_t>(*value));
            return;
        }
        for (const RegisterEntry& entry : RegisterEntries(debugger_)) {
            if (!EqualNoCase(entry.name, name)) continue;
            if (!entry.iramAddress) Refuse(name + " cannot be set here; set its bytes.");
            if (!value || *value > 0xFF) Refuse(name + " takes a byte from 0x00 to 0xff, not '" + text + "'.");
            machine.iram[*entry.iramAddress] = static_cast<std::uint8_t>(*value);
            debugger_.NoteMachineEdit();
            return;
        }
        Refuse("There is no register " + name + ".");
    }

    // A register's name, else a C variable of the frame; typed in the
    // debug console, else a console command ("regs", "dis", "step 10").
    void Evaluate(const json& request) {
        NeedLaunched();
        const json& arguments = Arguments(request);
        std::string expression = RequiredString(arguments, "expression");
        expression.erase(0, expression.find_first_not_of(" \t"));
        expression.erase(expression.find_last_not_of(" \t") + 1);
        for (const RegisterEntry& entry : RegisterEntries(debugger_)) {
            if (EqualNoCase(entry.name, expression)) {
                Respond(request, {{"result", entry.text}, {"variablesReference", 0}});
                return;
            }
        }
        const bool typed = arguments.value("context", json("")) == "repl";
        try {
            const debug_info::DebugInfo& info = NeedDebugInfo();
            const StackFrame* frame = SelectedFrame(OptionalInteger(arguments, "frameId", 0, 0, INT32_MAX));
            const json shown = VariableJson(FindVariable(info, frame, expression), "name");
            json body = {{"result", shown["value"]},
                         {"type", shown["type"]},
                         {"variablesReference", shown["variablesReference"]}};
            if (shown.contains("memoryReference")) body["memoryReference"] = shown["memoryReference"];
            Respond(request, body);
        } catch (const std::exception& error) {
            if (!typed || !RunConsoleCommand(request, expression)) throw;
        }
    }

    // False when `line` is no console command.
    bool RunConsoleCommand(const json& request, const std::string& line) {
        NeedConfigured();
        const std::uint64_t before = debugger_.Revision();
        CommandOutput output;
        RunOnTarget([&](Debugger&) {
            output = console_.Execute(line);
            return StopEvent{StopReason::Paused, 0, machine.pc};
        });
        if (output.lines.size() == 1 && output.lines.front().starts_with("error: Unknown command")) return false;
        std::string text;
        for (const std::string& answer : output.lines) text.append(text.empty() ? "" : "\n").append(answer);
        Respond(request, {{"result", text}, {"variablesReference", 0}});
        // The machine moved or was changed: the client's frames and
        // variables references are gone.
        if (before != debugger_.Revision()) {
            Stopped("step", output.lines.empty() ? "" : output.lines.back(), {});
        }
        return true;
    }

    // ---------------------------------------------------------- memory

    void ReadMemory(const json& request) {
        NeedLaunched();
        const json& arguments = Arguments(request);
        const auto [space, base] = MemoryReference(RequiredString(arguments, "memoryReference"));
        const auto offset = OptionalInteger(arguments, "offset", 0, -maxMemoryBytes, maxMemoryBytes);
        const auto count = Integer(Required(arguments, "count"), "count", 0, maxMemoryBytes);
        const MemorySpaceInfo info = InfoOf(space);
        const std::int64_t first = base + offset;
        if (first < info.first || first > info.last)
            Refuse(HexText(static_cast<std::uint32_t>(std::max<std::int64_t>(first, 0)), info.addressDigits) +
                   " is outside " + std::string(info.name) + ".");
        const std::int64_t readable = std::min<std::int64_t>(count, info.last - first + 1);
        const std::vector<std::uint8_t> bytes =
            debugger_.ReadMemory(space, static_cast<std::uint32_t>(first), static_cast<std::size_t>(readable));
        Respond(request, {{"address", ReferenceText(space, static_cast<std::uint32_t>(first))},
                          {"data", Base64(bytes)},
                          {"unreadableBytes", count - readable}});
    }

    void WriteMemory(const json& request) {
        NeedLaunched();
        const json& arguments = Arguments(request);
        const auto [space, base] = MemoryReference(RequiredString(arguments, "memoryReference"));
        const auto offset = OptionalInteger(arguments, "offset", 0, -maxMemoryBytes, maxMemoryBytes);
        const auto bytes = FromBase64(RequiredString(arguments, "data"));
        if (!bytes) Refuse("The data is not base64.");
        const std::int64_t first = base + offset;
        if (first < 0) Refuse("The address is below the start of " + std::string(InfoOf(space).name) + ".");
        debugger_.WriteMemory(space, static_cast<std::uint32_t>(first), *bytes);
        Respond(request, {{"bytesWritten", bytes->size()}});
    }

    // Instructions from the reference, or before it for a negative
    // instructionOffset: the code is read forward from the start of the
    // function (or 3 bytes an instruction back), since 8051 code cannot be
    // read backward.
    void Disassemble(const json& request) {
        NeedLaunched();
        const json& arguments = Arguments(request);
        const auto [space, base] = MemoryReference(RequiredString(arguments, "memoryReference"));
        if (space != MemorySpace::Code) Refuse("Only program memory can be disassembled.");
        const auto offset = OptionalInteger(arguments, "offset", 0, -0xFFFF, 0xFFFF);
        const auto skip = OptionalInteger(arguments, "instructionOffset", 0, -4096, 4096);
        const auto count = Integer(Required(arguments, "instructionCount"), "instructionCount", 0,
                                   static_cast<std::int64_t>(maxDisassembledInstructions));
        const auto at = static_cast<std::uint16_t>(std::clamp<std::int64_t>(base + offset, 0, 0xFFFF));
        std::vector<DisassembledInstruction> listing = Around(at, skip, static_cast<std::size_t>(count));
        json shown = json::array();
        std::optional<debug_info::SourceLocation> lastLine;
        for (const DisassembledInstruction& instruction : listing) {
            std::string bytes;
            for (std::size_t i = 0; i < instruction.length; ++i)
                bytes.append(i ? " " : "").append(HexDigitsOnly(instruction.bytes[i], 2));
            json one = {{"address", HexText(instruction.address, 4)},
                        {"instructionBytes", bytes},
                        {"instruction", instruction.text}};
            if (debugger_.DebugInfo() != nullptr) {
                if (auto label = debugger_.DebugInfo()->LabelAt(instruction.address)) one["symbol"] = *label;
                const auto line = debugger_.LineAt(instruction.address);
                if (line && (!lastLine || line->line != lastLine->line || line->file != lastLine->file)) {
                    one["location"] = SourceOf(line->file);
                    one["line"] = line->line;
                }
                lastLine = line;
            }
            shown.push_back(one);
        }
        Respond(request, {{"instructions", shown}});
    }

    std::vector<DisassembledInstruction> Around(std::uint16_t at, std::int64_t skip, std::size_t count) const {
        const ProgramMemory code(machine.code);
        std::uint16_t start = at;
        if (skip < 0) {
            std::uint32_t from = static_cast<std::uint32_t>(std::max<std::int64_t>(0, at + 3 * skip));
            if (debugger_.DebugInfo() != nullptr) {
                if (const auto* function = debugger_.DebugInfo()->FunctionAt(at);
                    function && *function->start >= from && *function->start < at)
                    from = std::min<std::uint32_t>(from, *function->start);
            }
            std::vector<DisassembledInstruction> before;
            for (std::uint32_t address = from; address < at;) {
                before.push_back(vardek::Disassemble(code, static_cast<std::uint16_t>(address), debugger_.Labels()));
                address += before.back().length;
            }
            const std::size_t keep = std::min<std::size_t>(before.size(), static_cast<std::size_t>(-skip));
            before.erase(before.begin(), before.end() - static_cast<std::ptrdiff_t>(keep));
            if (before.size() >= count) return {before.begin(), before.begin() + static_cast<std::ptrdiff_t>(count)};
            std::vector<DisassembledInstruction> after =
                DisassembleRange(code, at, count - before.size(), debugger_.Labels());
            before.insert(before.end(), after.begin(), after.end());
            return before;
        }
        for (std::int64_t i = 0; i < skip; ++i) start += vardek::Disassemble(code, start).length;
        return DisassembleRange(code, start, count, debugger_.Labels());
    }

    int out_;
    DebugTarget& target_;
    Debugger& debugger_;
    Inbox& inbox_;
    CommandInterpreter console_{debugger_};
    State state_ = State::New;
    bool stopOnEntry_ = false;
    bool ended_ = false;
    bool running_ = false;
    std::int64_t nextSeq_ = 1;
    std::optional<std::vector<StackFrame>> frames_;
    std::vector<Scope> scopes_;
    std::uint64_t stopRevision_ = 0;  // the debugger's Revision() frames_ and scopes_ hold for
    std::map<std::string, std::vector<int>> sourceBreakpoints_;
    std::vector<int> instructionBreakpoints_;
    std::vector<int> dataBreakpoints_;
    std::map<std::string, std::string> knownSources_;  // file name -> the path the client uses
};

const Session::Command Session::commands[] = {
    {"initialize", &Session::Initialize, false},
    {"launch", &Session::Launch, false},
    {"configurationDone", &Session::ConfigurationDone, false},
    {"disconnect", &Session::Disconnect, true},
    {"setBreakpoints", &Session::SetBreakpoints, true},
    {"setInstructionBreakpoints", &Session::SetInstructionBreakpoints, true},
    {"dataBreakpointInfo", &Session::DataBreakpointInfo, false},
    {"setDataBreakpoints", &Session::SetDataBreakpoints, true},
    {"setExceptionBreakpoints", &Session::SetExceptionBreakpoints, true},
    {"continue", &Session::Continue, false},
    {"next", &Session::Next, false},
    {"stepIn", &Session::StepIn, false},
    {"stepOut", &Session::StepOut, false},
    {"pause", &Session::Pause, true},
    {"threads", &Session::Threads, true},
    {"stackTrace", &Session::StackTrace, false},
    {"scopes", &Session::Scopes, false},
    {"variables", &Session::Variables, false},
    {"setVariable", &Session::SetVariable, false},
    {"evaluate", &Session::Evaluate, false},
    {"readMemory", &Session::ReadMemory, false},
    {"writeMemory", &Session::WriteMemory, false},
    {"disassemble", &Session::Disassemble, false},
};

void Session::Dispatch(const json& message, bool running) {
    if (message.value("type", json()) != "request") Refuse("A message is not a request.");
    const json& command = Required(message, "command");
    if (!command.is_string()) Refuse("The command is not a string.");
    if (!message.contains("seq") || !message["seq"].is_number_integer()) Refuse("The request has no seq number.");
    const auto found = std::find_if(std::begin(commands), std::end(commands),
                                    [&](const Command& c) { return c.name == command.get<std::string>(); });
    if (found == std::end(commands))
        Refuse("The command '" + command.get<std::string>() + "' is not one vardek knows.");
    if (state_ == State::New && found->name != "initialize") Refuse("The first request must be initialize.");
    if (running && !found->whileRunning) Refuse("The firmware is running; pause it first.");
    (this->*found->handler)(message);
}

// ------------------------------------------------------------------ drivers

// The session with its reader thread, which stops when the connection goes.
class Connection {
public:
    Connection(int inputFd, int outputFd, DebugTarget& target)
        : inbox_(target.debugger()),
          session_(outputFd, target, inbox_),
          reader_(ReadMessages, inputFd, std::ref(inbox_), std::cref(stop_)) {
        // A client gone mid-write ends the session, not the process.
        std::signal(SIGPIPE, SIG_IGN);
    }
    ~Connection() {
        stop_.store(true);
        reader_.join();
    }
    Inbox& inbox() { return inbox_; }
    Session& session() { return session_; }

private:
    Inbox inbox_;
    Session session_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

class WindowAdapter : public WindowGuest {
public:
    WindowAdapter(int inputFd, int outputFd, WindowHost& window)
        : window_(window), target_(window), connection_(inputFd, outputFd, target_) {}
    ~WindowAdapter() override { connection_.session().TargetGone(); }

    bool Turn() override {
        Session& session = connection_.session();
        while (!session.ended()) {
            const std::optional<Incoming> incoming = connection_.inbox().TryPop();
            if (!incoming) break;
            session.Handle(*incoming);
            window_.debugSession().NoteEdit();  // the window shows what the request changed
        }
        session.Tick();
        return !session.ended();
    }

private:
    WindowHost& window_;
    WindowTarget target_;
    Connection connection_;
};

}  // namespace

int RunDebugAdapter(int inputFd, int outputFd) {
    MachineTarget target;
    Connection connection(inputFd, outputFd, target);
    Session& session = connection.session();
    while (!session.ended()) {
        if (!session.running()) {
            session.Handle(connection.inbox().Pop());
            continue;
        }
        session.Tick();
        while (const std::optional<Incoming> incoming = connection.inbox().TryPop()) session.Handle(*incoming);
    }
    return 0;
}

std::unique_ptr<WindowGuest> AttachDebugAdapter(int inputFd, int outputFd, WindowHost& window) {
    return std::make_unique<WindowAdapter>(inputFd, outputFd, window);
}

}  // namespace vardek
