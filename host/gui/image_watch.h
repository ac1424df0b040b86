// The window's trigger for following the running image's file: a file
// system watcher on the file and on its folder (a rename over the file
// replaces its inode, which only the folder sees), and a timer that looks
// again while a change settles. What to make of a change is the follower's.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include "host/image/image_follower.h"

namespace vardek {

class ImageWatch : public QObject {
    Q_OBJECT
public:
    explicit ImageWatch(QObject* parent = nullptr);

    // Follows the file `image` was read from; an image from no file stops
    // the following.
    void Follow(const FirmwareImage& image);
    // Off, changes go unnoticed; on again, a file changed meanwhile is
    // taken up as any change is.
    void SetEnabled(bool enabled);

signals:
    void reloaded(const FirmwareImage& image);
    void refused(const QString& problem);

private:
    void Watch();
    void WatchFile();
    void Unwatch();
    void Check();

    DiskImageFiles files;
    ImageFollower follower{files};
    QFileSystemWatcher watcher;
    QTimer settleTimer;
    bool enabled = true;
};

}  // namespace vardek
