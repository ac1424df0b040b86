#include "host/gui/sound_status_pane.h"

#include "host/sound/live_audio.h"
#include "host/run/run_loop.h"

namespace vardek {

namespace {

// Often enough that a glitch shows while it is still heard in memory.
constexpr int refreshMilliseconds = 500;

}  // namespace

SoundStatusPane::SoundStatusPane(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("soundStatus"));
    Refresh();
    refreshTimer.setInterval(refreshMilliseconds);
    connect(&refreshTimer, &QTimer::timeout, this, &SoundStatusPane::Refresh);
    refreshTimer.start();
}

void SoundStatusPane::Refresh() {
    const QString text = audio.live ? QString::fromStdString(SoundStatusText(*audio.live)) : QString();
    if (text != this->text()) setText(text);
    setVisible(!text.isEmpty());
}

}  // namespace vardek
