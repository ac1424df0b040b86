#include "host/dap/dap_transport.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "host/dap/dap_framing.h"
#include "host/debugger/debugger.h"

namespace vardek::dap {

namespace {

using nlohmann::json;

// How long the reader waits for input before it looks whether the
// session has ended.
constexpr int readerPollMilliseconds = 50;

void Classify(const Frame& frame, Inbox& inbox) {
    if (const auto* error = std::get_if<FramingError>(&frame)) {
        inbox.Push({Incoming::Kind::Malformed, {}, error->message, error->message.size()});
        return;
    }
    const std::string& content = std::get<std::string>(frame);
    json message = json::parse(content, nullptr, false);
    if (message.is_discarded()) {
        inbox.Push({Incoming::Kind::Malformed, {}, "A message is not valid JSON.", content.size()});
    } else if (!message.is_object()) {
        inbox.Push({Incoming::Kind::Malformed, {}, "A message is JSON but not an object.", content.size()});
    } else {
        inbox.Push({Incoming::Kind::Message, std::move(message), {}, content.size()});
    }
}

}  // namespace

bool Incoming::Interrupts() const {
    if (kind == Kind::End) return true;
    if (kind != Kind::Message) return false;
    const json command = message.value("command", json());
    return command == "pause" || command == "disconnect";
}

// ------------------------------------------------------------------ input

void Inbox::Push(Incoming incoming) {
    std::lock_guard lock(mutex_);
    if (incoming.Interrupts()) {
        ++interrupts_;
        if (running_) debugger_.RequestPause();
    }
    bytes_ += incoming.bytes;
    queue_.push_back(std::move(incoming));
    ready_.notify_one();
}

Incoming Inbox::Pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !queue_.empty(); });
    return Take();
}

std::optional<Incoming> Inbox::TryPop() {
    return TryPopIf([](const Incoming&) { return true; });
}

std::optional<Incoming> Inbox::TryPopIf(const std::function<bool(const Incoming&)>& wanted) {
    std::lock_guard lock(mutex_);
    if (queue_.empty() || !wanted(queue_.front())) return std::nullopt;
    return Take();
}

bool Inbox::WaitForRoom() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return closed_ || (queue_.size() < maxMessages && bytes_ < maxBytes); });
    return !closed_;
}

void Inbox::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    room_.notify_all();
}

// A pause asked for before a run starts is not one for it, unless its
// request still waits in the queue behind the one that starts the run.
void Inbox::SetRunning(bool running) {
    std::lock_guard lock(mutex_);
    if (running && interrupts_ > 0) {
        debugger_.RequestPause();
    } else if (running) {
        debugger_.CancelPauseRequest();
    }
    running_ = running;
}

Incoming Inbox::Take() {
    Incoming incoming = std::move(queue_.front());
    queue_.pop_front();
    if (incoming.Interrupts()) --interrupts_;
    bytes_ -= incoming.bytes;
    room_.notify_all();
    return incoming;
}

void ReadMessages(int fd, Inbox& inbox) {
    FrameReader reader;
    char chunk[16384];
    while (inbox.WaitForRoom()) {
        pollfd poller{fd, POLLIN, 0};
        const int ready = poll(&poller, 1, readerPollMilliseconds);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;
        const ssize_t got = ready < 0 ? -1 : read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        reader.Feed(std::string_view(chunk, static_cast<std::size_t>(got)));
        for (Frame frame; reader.Next(frame);) Classify(frame, inbox);
    }
    inbox.Push({Incoming::Kind::End, {}, {}, 0});
}

// ------------------------------------------------------------------ output

Outbox::~Outbox() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    queued_.notify_all();
    writer_.join();
}

void Outbox::Post(std::string bytes) {
    std::lock_guard lock(mutex_);
    if (broken_) return;
    bytes_ += bytes.size();
    queue_.push_back(std::move(bytes));
    queued_.notify_all();
}

bool Outbox::full() {
    std::lock_guard lock(mutex_);
    return !broken_ && bytes_ >= maxBytes;
}

void Outbox::WaitForRoom() {
    std::unique_lock lock(mutex_);
    written_.wait(lock, [this] { return broken_ || bytes_ < maxBytes; });
}

bool Outbox::broken() {
    std::lock_guard lock(mutex_);
    return broken_;
}

void Outbox::WriteQueued() {
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return closed_ || !queue_.empty(); });
        if (queue_.empty() || broken_) return;
        const std::string bytes = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        const bool wrote = WriteAll(bytes);
        lock.lock();
        bytes_ -= bytes.size();
        if (!wrote) {
            broken_ = true;
            queue_.clear();
            bytes_ = 0;
        }
        written_.notify_all();
    }
}

bool Outbox::WriteAll(std::string_view bytes) const {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = write(fd_, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace vardek::dap
