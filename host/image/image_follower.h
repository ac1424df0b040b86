// Following the running image's file through rebuilds: a change is taken up
// only once the file has been quiet for a settle time and parses, so that a
// build that writes in pieces or replaces the file by rename gives one
// reload of the whole file and never runs half of one. No toolkit here: the
// window's file watcher and timer only say when to look again.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "host/image/firmware_image.h"

namespace vardek {

// The follower's window on the file system.
class ImageFileAccess {
public:
    virtual ~ImageFileAccess() = default;
    virtual FileStamp Stamp(const std::filesystem::path& path) = 0;
    // Throws ImageFileError, as LoadImage does.
    virtual FirmwareImage Load(const std::filesystem::path& path) = 0;
};

// The real file system: stat(2) and LoadImage.
class DiskImageFiles final : public ImageFileAccess {
public:
    FileStamp Stamp(const std::filesystem::path& path) override;
    FirmwareImage Load(const std::filesystem::path& path) override;
};

struct FollowOutcome {
    enum class Kind {
        None,     // nothing to do (yet)
        Reload,   // run `image` from reset
        KeepOld,  // the changed file cannot run: `problem` says why
    };
    Kind kind = Kind::None;
    FirmwareImage image;
    std::string problem;
};

class ImageFollower {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::milliseconds defaultSettleTime{200};

    explicit ImageFollower(ImageFileAccess& files, std::chrono::milliseconds settleTime = defaultSettleTime)
        : files_(files), settleTime_(settleTime) {}

    // Follows `path`, whose content as `running` stamped it (taken before it
    // was read, so that a write during the read is still seen) is what runs.
    void Follow(const std::filesystem::path& path, const FileStamp& running);
    void Stop();
    const std::optional<std::filesystem::path>& followed() const { return path_; }

    // Looks at the file now. Each outcome other than None is given once per
    // state of the file; a refused file is read again only after it changes.
    FollowOutcome Check(TimePoint now);

    // A change waits to settle: the caller looks again (Check) within a
    // fraction of the settle time, since a quiet file sends no more events.
    bool Settling() const;

private:
    FollowOutcome TakeUp(const FileStamp& stamp, TimePoint now);

    struct Change {
        FileStamp stamp;
        TimePoint seenAt;
    };

    ImageFileAccess& files_;
    std::chrono::milliseconds settleTime_;
    std::optional<std::filesystem::path> path_;
    FileStamp running_;
    std::optional<Change> change_;      // the newest state seen, not yet taken up
    std::optional<FileStamp> refused_;  // the state last refused
};

}  // namespace vardek
