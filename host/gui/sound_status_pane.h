// A status bar pane for what the sound output has to say while it lasts: a
// lost sound device, or glitches within the last minute. Hidden otherwise.
#pragma once

#include <QLabel>
#include <QTimer>

namespace vardek {

class SoundStatusPane : public QLabel {
    Q_OBJECT
public:
    explicit SoundStatusPane(QWidget* parent = nullptr);

    // Shows the live output's present word, or hides the pane.
    void Refresh();

private:
    QTimer refreshTimer;
};

}  // namespace vardek
