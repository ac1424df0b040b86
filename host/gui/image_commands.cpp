#include "host/gui/image_commands.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <iostream>

#include "host/image/image_file.h"
#include "host/gui/image_watch.h"
#include "host/gui/recent_images.h"
#include "host/gui/stored_settings.h"
#include "host/gui/string_table.h"

namespace vardek {

namespace {

const QString followSettingsKey = QStringLiteral("followImageChanges");
const QString imageFilters = QStringLiteral("Firmware images (*.ihx *.hex *.bin *.tsk);;All files (*)");

QString FromPath(const std::filesystem::path& path) { return QFile::decodeName(path.c_str()); }

}  // namespace

ImageCommands::ImageCommands(QWidget& window, const FirmwareImage& running, Starter start)
    : QObject(&window),
      window_(window),
      start_(std::move(start)),
      openAction_(new QAction(QStringLiteral("&Open Image...\tCtrl+O"), &window)),
      followAction_(new QAction(QStringLiteral("&Follow Image Changes"), &window)),
      recent_(new RecentImages(window)),
      watch_(new ImageWatch(this)),
      runningSource_(running.source),
      message_(QString::fromStdString(running.statusText)) {
    ApplyCommandText(*openAction_, text::openImageCommand);
    openAction_->setShortcut(QKeySequence::Open);
    window.addAction(openAction_);  // Ctrl+O wherever the window has the focus
    connect(openAction_, &QAction::triggered, this, &ImageCommands::ChooseAndOpen);
    connect(recent_, &RecentImages::chosen, this, &ImageCommands::Open);

    ApplyCommandText(*followAction_, text::followImageCommand);
    followAction_->setCheckable(true);
    followAction_->setChecked(stored_settings::Read().value(followSettingsKey, true).toBool());
    connect(followAction_, &QAction::toggled, this, &ImageCommands::SetFollowing);
    watch_->SetEnabled(followAction_->isChecked());
    connect(watch_, &ImageWatch::reloaded, this, &ImageCommands::Run);
    connect(watch_, &ImageWatch::refused, this,
            [this](const QString& problem) { SetMessage(QStringLiteral("Kept the running image: ") + problem); });

    window.setAcceptDrops(true);
    window.installEventFilter(this);

    if (!running.source.empty()) recent_->Add(FromPath(running.source));
    watch_->Follow(running);
    if (!running.refusal.empty()) {
        QTimer::singleShot(0, this, [this, reason = QString::fromStdString(running.refusal)] { ShowRefusal(reason); });
    }
}

QMenu* ImageCommands::recentMenu() const { return recent_->menu(); }

void ImageCommands::Open(const QString& path) {
    FirmwareImage image;
    try {
        image = LoadImage(QFile::encodeName(path).toStdString());
    } catch (const ImageFileError& error) {
        std::cerr << "vardek: " << error.what() << "\n";
        ShowRefusal(QString::fromUtf8(error.what()));
        return;
    }
    recent_->Add(path);
    Run(image);
}

// Between slices, like every event: the next slice is the new image's first.
void ImageCommands::Run(const FirmwareImage& image) {
    if (const std::string refusal = start_(image); !refusal.empty()) {
        std::cerr << "vardek: " << refusal << "\n";
        ShowRefusal(QString::fromStdString(refusal));
    }
}

void ImageCommands::Started(const FirmwareImage& image) {
    runningSource_ = image.source;
    watch_->Follow(image);
    SetMessage(QString::fromStdString(image.statusText));
}

void ImageCommands::ShowRefusal(const QString& reason) {
    auto* box =
        new QMessageBox(QMessageBox::Warning, QString::fromUtf8(text::appName), reason, QMessageBox::Ok, &window_);
    box->setObjectName(QStringLiteral("imageRefusal"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void ImageCommands::SetMessage(const QString& text) {
    message_ = text;
    emit messageChanged(message_);
}

void ImageCommands::SetFollowing(bool on) {
    stored_settings::Store({{followSettingsKey, on}});
    watch_->SetEnabled(on);
}

// The dialog opens where the running image lives, else in the home folder.
void ImageCommands::ChooseAndOpen() {
    const QString folder = runningSource_.empty() ? QString() : QFileInfo(FromPath(runningSource_)).absolutePath();
    const QString path = QFileDialog::getOpenFileName(&window_, QStringLiteral("Open Image"), folder, imageFilters);
    if (!path.isEmpty()) Open(path);
}

std::optional<QString> ImageCommands::DroppedFile(const QMimeData& data) {
    const QList<QUrl> urls = data.urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
    return urls.front().toLocalFile();
}

bool ImageCommands::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!DroppedFile(*drag->mimeData())) return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::optional<QString> file = DroppedFile(*drop->mimeData());
        if (!file) return false;
        drop->acceptProposedAction();
        Open(*file);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

}  // namespace vardek
