// What the dialog shows of a melody table once a file is open: its size
// against the demo doorbell's room, its notes, the Transpose (with Fit),
// Track and Chords controls that shape it, a piano roll, the warnings, and
// the Play, Stop and Write WAV buttons with a status line.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "converter/gui/dialog_units.h"
#include "converter/jobs.h"
#include "converter/melody_analysis.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace melotab {

class CPianoRoll;

// Command ids of the panel's buttons.
inline constexpr int kIdPlay = 1003;
inline constexpr int kIdStop = 1004;
inline constexpr int kIdWriteWav = 1005;
inline constexpr int kIdFit = 1006;

class CMelodyPanel : public QWidget {
    Q_OBJECT
public:
    // The panel's width in dialog units; its height is what its lines,
    // roll and list need in the dialog's font.
    static constexpr int kWidthUnits = 303;

    CMelodyPanel(QWidget* parent, DialogBaseUnits base);

    void ShowAnalysis(const MelodyAnalysis& analysis, const std::optional<ProgramRoom>& room);
    // Sets the controls to the choice a newly opened file is converted
    // with: no transposition, the last note of a chord, and the analysed
    // track among those that hold notes.
    void ResetChoice(const MelodyAnalysis& analysis);
    // The choice the controls show.
    WalkChoice Choice() const;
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
    QSpinBox* TransposeBox() const { return transpose; }
    QPushButton* FitButton() const { return fit; }
    QComboBox* TrackBox() const { return track; }
    QComboBox* ChordsBox() const { return chords; }

signals:
    // The user changed the transposition, the track or the chord rule.
    void ChoiceChanged();

private:
    QHBoxLayout* CreateChoiceControls(DialogBaseUnits base);
    void OnFit();

    QLabel* sizeLine = nullptr;
    QLabel* roomLine = nullptr;
    QLabel* notesLine = nullptr;
    CPianoRoll* roll = nullptr;
    QScrollArea* rollScroller = nullptr;
    QListWidget* warnings = nullptr;
    QPushButton* play = nullptr;
    QPushButton* stop = nullptr;
    QLabel* status = nullptr;
    QSpinBox* transpose = nullptr;
    QPushButton* fit = nullptr;
    QComboBox* track = nullptr;
    QComboBox* chords = nullptr;
    int fittingTranspose = 0;  // what Fit sets, from the analysis shown
};

}  // namespace melotab
