// The adapter's two queues and the threads at their ends: a reader thread
// takes messages off the input into the Inbox, a writer thread writes the
// Outbox to the client as fast as the client reads. Both are bounded: a
// client that stops reading its answers is, in time, no longer read from.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

namespace vardek {

class Debugger;

namespace dap {

// One message from the client as the reader took it.
struct Incoming {
    enum class Kind { Message, Malformed, End };
    Kind kind = Kind::End;
    nlohmann::json message;
    std::string error;
    std::size_t bytes = 0;  // of the message as it came

    // A pause or a disconnect, or the end of the input: the firmware must
    // not run on past it.
    bool Interrupts() const;
};

// The queue between the reader thread and the session, and the pause that
// a request for it makes in a run going on. A pause or disconnect reaches
// the run it comes behind even when it was queued before the run began.
// The reader waits while the queue is full, so a session that cannot keep
// up, or a client that does not read its answers, stops the reading.
class Inbox {
public:
    static constexpr std::size_t maxMessages = 1024;
    static constexpr std::size_t maxBytes = 4u << 20;

    explicit Inbox(Debugger& debugger) : debugger_(debugger) {}

    void Push(Incoming incoming);
    Incoming Pop();
    std::optional<Incoming> TryPop();
    // The next message if `wanted` takes it; the order is kept.
    std::optional<Incoming> TryPopIf(const std::function<bool(const Incoming&)>& wanted);
    // The reader's wait: false once the inbox is closed.
    bool WaitForRoom();
    void Close();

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
    void SetRunning(bool running);
    Incoming Take();

    Debugger& debugger_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<Incoming> queue_;
    std::size_t bytes_ = 0;
    std::size_t interrupts_ = 0;  // queued messages that Interrupts()
    bool running_ = false;
    bool closed_ = false;
};

// Reads `fd` until its end or until the inbox is closed, as fast as the
// inbox has room; the last thing queued is always an End.
void ReadMessages(int fd, Inbox& inbox);

// The queue between the session and the writer thread, which writes it to
// the client as fast as the client reads. While it is full the session
// takes no more requests (and so the reader, in time, reads no more): a
// client that stops reading holds the adapter's memory to the two queues.
class Outbox {
public:
    static constexpr std::size_t maxBytes = 4u << 20;

    explicit Outbox(int fd) : fd_(fd), writer_([this] { WriteQueued(); }) {}
    // Writes what is queued first.
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    void Post(std::string bytes);
    bool full();
    // Until there is room again or the client is gone.
    void WaitForRoom();
    // The client is gone: nothing more reaches it.
    bool broken();

private:
    void WriteQueued();
    bool WriteAll(std::string_view bytes) const;

    int fd_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable written_;
    std::deque<std::string> queue_;
    std::size_t bytes_ = 0;
    bool closed_ = false;
    bool broken_ = false;
    std::thread writer_;  // last: it starts once the rest is made
};

}  // namespace dap

}  // namespace vardek
