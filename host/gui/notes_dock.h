// The Notes dock: a piano roll of the tones heard since the bell was last
// pressed (or the machine started), one bar per tone, the note on the
// vertical axis and time on the horizontal. It scrolls with the tune and
// starts empty at each new press.
#pragma once

#include <QDockWidget>
#include <QPixmap>
#include <QStaticText>
#include <QWidget>
#include <map>

namespace vardek {

class PinMonitor;

class PianoRoll : public QWidget {
    Q_OBJECT
public:
    static constexpr double pixelsPerSecond = 100;
    static constexpr int keyStripWidth = 44;
    static constexpr int fewestKeys = 13;  // an octave, C to C

    explicit PianoRoll(const PinMonitor& monitor, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {600, 180}; }

    struct KeyRange {
        int lowest, highest;  // MIDI keys
        bool operator==(const KeyRange&) const = default;
    };
    // The keys of the tones on the roll, a key to spare on each side, at
    // least an octave; C4 to C6 while the roll is empty.
    KeyRange Keys() const;
    // Seconds after the roll's start at the left edge of the bars.
    double ViewStart() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double Elapsed() const;
    double VisibleSeconds() const;
    void PaintRows(QPainter& painter, const KeyRange& keys);
    const QPixmap& KeyStrip(const KeyRange& keys);
    void PaintTimeGrid(QPainter& painter);
    void PaintBars(QPainter& painter, const KeyRange& keys) const;
    QRectF BarRect(double start, double end, int key, const KeyRange& keys) const;
    double RowHeight(const KeyRange& keys) const;
    double X(double secondsSinceRollStart) const;

    const PinMonitor& monitor_;
    // What every paint draws alike, laid out once: the key strip with its
    // names for one range and height, and the texts.
    QPixmap keyStrip_;
    KeyRange keyStripKeys_{0, 0};
    std::map<int, QStaticText> secondLabels_;
    QStaticText hint_;
};

class NotesDock : public QDockWidget {
    Q_OBJECT
public:
    explicit NotesDock(const PinMonitor& monitor, QWidget* parent = nullptr);
    PianoRoll& roll() { return *roll_; }

private:
    PianoRoll* roll_ = nullptr;
};

}  // namespace vardek
