#include "host/image/image_follower.h"

#include "host/image/image_file.h"

namespace vardek {

FileStamp DiskImageFiles::Stamp(const std::filesystem::path& path) { return StampFile(path); }

FirmwareImage DiskImageFiles::Load(const std::filesystem::path& path) { return LoadImage(path); }

void ImageFollower::Follow(const std::filesystem::path& path, const FileStamp& running) {
    path_ = path;
    running_ = running;
    change_.reset();
    refused_.reset();
}

void ImageFollower::Stop() { path_.reset(); }

bool ImageFollower::Settling() const { return path_ && change_ && change_->stamp != refused_; }

FollowOutcome ImageFollower::Check(TimePoint now) {
    if (!path_) return {};
    const FileStamp stamp = files_.Stamp(*path_);
    if (stamp == running_) {  // back as it was: nothing to take up
        change_.reset();
        return {};
    }
    if (!change_ || change_->stamp != stamp) {  // still being written: the quiet time starts again
        change_ = Change{stamp, now};
        return {};
    }
    if (stamp == refused_ || now - change_->seenAt < settleTime_) return {};
    return TakeUp(stamp, now);
}

// The file has been quiet for the settle time: it runs if it parses and did
// not change while it was read.
FollowOutcome ImageFollower::TakeUp(const FileStamp& stamp, TimePoint now) {
    FollowOutcome outcome;
    try {
        outcome.image = files_.Load(*path_);
    } catch (const ImageFileError& error) {
        refused_ = stamp;
        return {FollowOutcome::Kind::KeepOld, {}, error.what()};
    }
    if (const FileStamp after = files_.Stamp(*path_); after != stamp) {
        change_ = Change{after, now};
        return {};
    }
    running_ = stamp;
    change_.reset();
    refused_.reset();
    outcome.kind = FollowOutcome::Kind::Reload;
    outcome.image.statusText = LoadedText(*path_, outcome.image.bytes.size(), "Reloaded");
    return outcome;
}

}  // namespace vardek
