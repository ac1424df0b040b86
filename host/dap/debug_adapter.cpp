#include "host/dap/debug_adapter.h"

#include <csignal>
#include <functional>
#include <thread>

#include "core/machine_state.h"
#include "host/dap/dap_session.h"
#include "host/dap/dap_transport.h"
#include "host/debugger/debugger.h"
#include "host/run/live_debug_session.h"
#include "host/run/machine_setup.h"
#include "host/run/machine_run.h"

namespace vardek {

namespace {

using dap::DebugTarget;
using dap::Inbox;
using dap::Incoming;
using dap::Outbox;
using dap::Refuse;
using dap::Session;
using dap::TargetNews;

// A continue runs in batches of this many steps, and answers the requests
// that came meanwhile between two batches.
constexpr std::uint64_t continueBatchSteps = 200'000;

// ------------------------------------------------------------------ targets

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

// ------------------------------------------------------------------ drivers

// The session with its reader and writer threads, which stop when the
// connection goes.
class Connection {
public:
    Connection(int inputFd, int outputFd, DebugTarget& target)
        : inbox_(target.debugger()),
          outbox_(outputFd),
          session_(outbox_, target, inbox_),
          reader_(dap::ReadMessages, inputFd, std::ref(inbox_)) {
        // A client gone mid-write ends the session, not the process.
        std::signal(SIGPIPE, SIG_IGN);
    }
    ~Connection() {
        inbox_.Close();
        reader_.join();
    }
    Inbox& inbox() { return inbox_; }
    Outbox& outbox() { return outbox_; }
    Session& session() { return session_; }

private:
    Inbox inbox_;
    Outbox outbox_;
    Session session_;
    std::thread reader_;
};

class WindowAdapter : public WindowGuest {
public:
    WindowAdapter(int inputFd, int outputFd, WindowHost& window)
        : window_(window), target_(window), connection_(inputFd, outputFd, target_) {}
    ~WindowAdapter() override { connection_.session().TargetGone(); }

    // The window's turn is never held up by the client: while the answers
    // wait to be read, the requests wait too.
    bool Turn() override {
        Session& session = connection_.session();
        while (!session.ended() && !connection_.outbox().full()) {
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
    Outbox& outbox = connection.outbox();
    while (!session.ended()) {
        if (!session.running()) {
            outbox.WaitForRoom();  // a client that does not read gets nothing more queued
            if (!session.ended()) session.Handle(connection.inbox().Pop());
            continue;
        }
        session.Tick();
        while (!outbox.full()) {
            const std::optional<Incoming> incoming = connection.inbox().TryPop();
            if (!incoming) break;
            session.Handle(*incoming);
        }
    }
    return 0;
}

std::unique_ptr<WindowGuest> AttachDebugAdapter(int inputFd, int outputFd, WindowHost& window) {
    return std::make_unique<WindowAdapter>(inputFd, outputFd, window);
}

}  // namespace vardek
