#include "host/gui/image_watch.h"

#include <chrono>

#include <QFileInfo>

namespace vardek {

namespace {

// A quarter of the settle time: a quiet file is taken up at most this late.
constexpr std::chrono::milliseconds settleCheckInterval = ImageFollower::defaultSettleTime / 4;

}  // namespace

ImageWatch::ImageWatch(QObject* parent) : QObject(parent) {
    settleTimer.setInterval(settleCheckInterval);
    connect(&settleTimer, &QTimer::timeout, this, &ImageWatch::Check);
    connect(&watcher, &QFileSystemWatcher::fileChanged, this, &ImageWatch::Check);
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this, &ImageWatch::Check);
}

void ImageWatch::Follow(const FirmwareImage& image) {
    Unwatch();
    if (image.source.empty()) {
        follower.Stop();
        return;
    }
    follower.Follow(std::filesystem::absolute(image.source), image.sourceStamp);
    if (enabled) Watch();
}

void ImageWatch::SetEnabled(bool on) {
    enabled = on;
    Unwatch();
    if (enabled && follower.followed()) {
        Watch();
        Check();
    }
}

// While the file is missing only the folder is watched; it tells when the
// file comes back.
void ImageWatch::WatchFile() {
    const QString file = QString::fromStdString(follower.followed()->string());
    if (watcher.files().isEmpty() && QFileInfo::exists(file)) watcher.addPath(file);
}

void ImageWatch::Watch() {
    watcher.addPath(QString::fromStdString(follower.followed()->parent_path().string()));
    WatchFile();
}

void ImageWatch::Unwatch() {
    settleTimer.stop();
    if (!watcher.files().isEmpty()) watcher.removePaths(watcher.files());
    if (!watcher.directories().isEmpty()) watcher.removePaths(watcher.directories());
}

void ImageWatch::Check() {
    if (!enabled || !follower.followed()) return;
    WatchFile();  // a file renamed over or removed has dropped out of the watch

    const FollowOutcome outcome = follower.Check(std::chrono::steady_clock::now());
    if (follower.Settling()) {
        if (!settleTimer.isActive()) settleTimer.start();
    } else {
        settleTimer.stop();
    }
    switch (outcome.kind) {
    case FollowOutcome::Kind::Reload:
        emit reloaded(outcome.image);
        break;
    case FollowOutcome::Kind::KeepOld:
        emit refused(QString::fromStdString(outcome.problem));
        break;
    case FollowOutcome::Kind::None:
        break;
    }
}

}  // namespace vardek
