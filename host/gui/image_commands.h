// Which image the emulator runs: File > Open Image..., File > Recent Images,
// an image file dropped on the window, and the running image's file
// followed through rebuilds (View > Follow Image Changes).
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "host/image/firmware_image.h"

class QAction;
class QMenu;
class QMimeData;
class QWidget;

namespace vardek {

class ImageWatch;
class RecentImages;

class ImageCommands : public QObject {
    Q_OBJECT
public:
    // Runs an image from reset on the machine as it is set up, and calls
    // Started; why it cannot run, or empty when it runs.
    using Starter = std::function<std::string(const FirmwareImage&)>;

    // `window` parents the dialogs and takes the drops; `running` is the
    // image the emulator has started with, and `start` starts the others.
    // An image that was refused at start-up is shown in a message box once
    // the event loop runs.
    ImageCommands(QWidget& window, const FirmwareImage& running, Starter start);

    QAction* openAction() const { return openAction_; }
    QMenu* recentMenu() const;
    QAction* followAction() const { return followAction_; }

    // Reads the image in `path` and runs it from reset. One that cannot run
    // is refused in a message box and on stderr; what ran goes on.
    void Open(const QString& path);
    // `image` runs now, from reset: its file is followed from here on and
    // the status bar says what it is.
    void Started(const FirmwareImage& image);
    // Says why an image cannot run, in a message box that does not block.
    void ShowRefusal(const QString& reason);

    // What the status bar says of the running image.
    const QString& message() const { return message_; }

    // The one local file that a drag carries, if it carries just one.
    static std::optional<QString> DroppedFile(const QMimeData& data);

signals:
    void messageChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;  // drops on the window

private:
    void Run(const FirmwareImage& image);
    void SetMessage(const QString& text);
    void ChooseAndOpen();
    void SetFollowing(bool on);

    QWidget& window_;
    Starter start_;
    QAction* openAction_;
    QAction* followAction_;
    RecentImages* recent_;
    ImageWatch* watch_;
    std::filesystem::path runningSource_;
    QString message_;
};

}  // namespace vardek
