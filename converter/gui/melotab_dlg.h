// The converter's main dialog: "Open Midi" reads a MIDI file (or a ring
// tone) and writes the melody table and the event listing, "Excstract to
// TXT" writes the melody table again from the file last opened, "Generate
// Note" writes the note period table. The outputs go to the home directory.
// Once a file is open, the dialog grows a panel that shows the table, plays
// it, and converts it again as its Transpose, Track and Chords controls say.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "converter/jobs.h"
#include "converter/melody_analysis.h"
#include "converter/midi_image.h"
#include "converter/preview_player.h"

class QContextMenuEvent;
class QDragEnterEvent;
class QDropEvent;
class QFileDialog;
class QMenu;
class QPushButton;

namespace melotab {

class CMelodyPanel;

// Command ids of the dialog's working buttons and of its About item.
inline constexpr int kIdOpenMidi = 1000;
inline constexpr int kIdExtractToTxt = 1001;
inline constexpr int kIdGenerateNote = 1002;
inline constexpr int kIdAboutCommand = 0x0010;

// The file-open dialog "Open Midi" shows: ~/MIDI/Door Ring/, "*.mid".
// It starts in the home folder while that folder does not exist.
std::unique_ptr<QFileDialog> MakeMidiFileDialog(QWidget* parent);

class CMelotabDlg : public QDialog {
    Q_OBJECT
public:
    // Asks the user for a MIDI file; nothing when the user cancels.
    using FileChooser = std::function<std::optional<std::filesystem::path>(QWidget* parent)>;
    // Tells the user that a job failed.
    using ErrorSink = std::function<void(QWidget* parent, const QString& message)>;

    explicit CMelotabDlg(QWidget* parent = nullptr);

    void SetFileChooser(FileChooser chooser) { chooseFile = std::move(chooser); }
    void SetErrorSink(ErrorSink sink) { reportError = std::move(sink); }

    QMenu* SystemMenu() const { return systemMenu; }
    bool HasImage() const { return image.has_value(); }
    // Nothing until a file has been opened.
    CMelodyPanel* MelodyPanel() const { return panel; }
    const PreviewPlayer& Player() const { return player; }

    // Opens `file` as "Open Midi" does once the user has chosen it.
    void OpenMidiFile(const std::filesystem::path& file);

    void OnOpenMidi();
    void OnExtractToTxt();
    void OnGenerateNote();
    void OnAbout();
    void OnPlay();
    void OnStop();
    void OnWriteWav();
    // Converts the file again as the panel's controls now choose.
    void OnChoiceChanged();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateButtons();
    void CreateSystemMenu();
    void ShowMelody();
    void Analyse();
    void FollowPlayer();
    void Report(const JobError& error);

    QIcon icon;
    QMenu* systemMenu = nullptr;
    QPushButton* extractButton = nullptr;
    FileChooser chooseFile;
    ErrorSink reportError;
    // The file last opened; none until the first successful "Open Midi".
    std::optional<MidiImage> image;
    std::optional<MelodyAnalysis> analysis;
    WalkChoice choice;  // how the file is converted, as the panel's controls set it
    CMelodyPanel* panel = nullptr;
    PreviewPlayer player;
    QTimer playerWatch;  // moves the playhead and notices the end
};

}  // namespace melotab
