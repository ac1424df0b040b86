// What the dialog shows of a melody table once a file is open: its size
// against the demo doorbell's room, its notes, a piano roll, the warnings,
// and the Play, Stop and Write WAV buttons with a status line.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "converter/gui/dialog_units.h"
#include "converter/melody_analysis.h"

class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;

namespace melotab {

class CPianoRoll;

// Command ids of the panel's buttons.
inline constexpr int kIdPlay = 1003;
inline constexpr int kIdStop = 1004;
inline constexpr int kIdWriteWav = 1005;

class CMelodyPanel : public QWidget {
    Q_OBJECT
public:
    // The panel's width in dialog units; its height is what its lines,
    // roll and list need in the dialog's font.
    static constexpr int kWidthUnits = 303;

    CMelodyPanel(QWidget* parent, DialogBaseUnits base);

    void ShowAnalysis(const MelodyAnalysis& analysis, const std::optional<ProgramRoom>& room);
    // Play is enabled while nothing plays, Stop while something does.
    void SetPlaying(bool playing);
    // Moves the roll's playhead and keeps it in view.
    void SetPlayhead(double units);
    void SetStatus(const QString& text);

    CPianoRoll* Roll() const { return roll; }
    QListWidget* Warnings() const { return warnings; }
    QLabel* SizeLabel() const { return sizeLine; }
    QLabel* RoomLabel() const { return roomLine; }
    QLabel* NotesLabel() const { return notesLine; }
    QLabel* StatusLabel() const { return status; }
    QPushButton* PlayButton() const { return play; }

private:
    QLabel* sizeLine = nullptr;
    QLabel* roomLine = nullptr;
    QLabel* notesLine = nullptr;
    CPianoRoll* roll = nullptr;
    QScrollArea* rollScroller = nullptr;
    QListWidget* warnings = nullptr;
    QPushButton* play = nullptr;
    QPushButton* stop = nullptr;
    QLabel* status = nullptr;
};

}  // namespace melotab
