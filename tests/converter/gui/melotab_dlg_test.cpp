#include "converter/gui/melotab_dlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "converter/gui/about_dlg.h"
#include "converter/gui/dialog_controls.h"
#include "converter/gui/dialog_units.h"
#include "converter/doorbell_room.h"
#include "converter/gui/melody_panel.h"
#include "converter/gui/piano_roll.h"
#include "tests/support/child_process.h"
#include "tools/midi_builder/midi_builder.h"

namespace melotab {

namespace fs = std::filesystem;

namespace {

using midi_builder::MidiFileBytes;
using midi_builder::MidiTrackBuilder;

// C4 for a quarter, then D4 for an eighth.
std::vector<std::uint8_t> FirstTune()
{
    return MidiFileBytes(96, {MidiTrackBuilder().note(0, 96, 60).note(96, 144, 62).endOfTrack(144)});
}

// A quarter's rest, then G4 for a half.
std::vector<std::uint8_t> SecondTune()
{
    return MidiFileBytes(96, {MidiTrackBuilder().note(96, 288, 67).endOfTrack(288)});
}

std::optional<std::string> ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

// Waits (in a running modal loop) for the window `find` returns, hands it
// to `inspect` and closes it, so a test can drive modal dialogs and menus.
void WhenWindowOpens(std::function<QWidget*()> find, std::function<void(QWidget*)> inspect)
{
    auto* poll = new QTimer;
    auto* waited = new QElapsedTimer;
    waited->start();
    QObject::connect(poll, &QTimer::timeout, [=] {
        QWidget* window = find();
        if (!window && waited->elapsed() < 5000)
            return;
        poll->stop();
        poll->deleteLater();
        delete waited;
        inspect(window);
        if (window)
            window->close();
    });
    poll->start(10);
}

void WhenModalOpens(std::function<void(QWidget*)> inspect)
{
    WhenWindowOpens([] { return QApplication::activeModalWidget(); }, std::move(inspect));
}

class MelotabDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(homeDir.isValid() && referenceDir.isValid());
        home = fs::path(homeDir.path().toStdString());
        setenv("HOME", home.c_str(), 1);
        fs::create_directories(home / "MIDI" / "Door Ring");
        firstTune = home / "MIDI" / "Door Ring" / "first.mid";
        secondTune = home / "MIDI" / "Door Ring" / "second.mid";
        midi_builder::WriteBytes(firstTune, FirstTune());
        midi_builder::WriteBytes(secondTune, SecondTune());

        dialog.SetFileChooser([this](QWidget*) { return nextChoice; });
        dialog.SetErrorSink([this](QWidget*, const QString& message) { messages.push_back(message); });
        dialog.show();
    }

    void Click(int id) { FindButton(&dialog, id)->click(); }

    void Open(const std::optional<fs::path>& file)
    {
        nextChoice = file;
        Click(kIdOpenMidi);
    }

    std::optional<std::string> Output(const char* name) const { return ReadText(home / name); }

    // What the "Open Midi" job itself writes for `file`.
    std::string ExpectedOutput(const fs::path& file, const char* name, WalkChoice choice = {}) const
    {
        MidiImage image;
        const fs::path out(referenceDir.path().toStdString());
        EXPECT_EQ(ReadTuneFile(file, image), std::nullopt);
        EXPECT_EQ(RunOpenMidiJob(image, out, choice), std::nullopt);
        return ReadText(out / name).value_or("(not written)");
    }

    void ExpectOutputsOf(const fs::path& file)
    {
        EXPECT_EQ(Output("midi.txt"), ExpectedOutput(file, "midi.txt"));
        EXPECT_EQ(Output("midi_full.txt"), ExpectedOutput(file, "midi_full.txt"));
    }

    bool ExtractEnabled() { return FindButton(&dialog, kIdExtractToTxt)->isEnabled(); }

    QTemporaryDir homeDir;
    QTemporaryDir referenceDir;
    fs::path home;
    fs::path firstTune;
    fs::path secondTune;
    CMelotabDlg dialog;
    std::optional<fs::path> nextChoice;
    std::vector<QString> messages;
};

TEST_F(MelotabDialogTest, CaptionButtonsAndLayout)
{
    struct Expected {
        int id;
        const char* text;
        QRect dialogUnits;
    };
    // In tab order.
    const Expected buttons[] = {
        {kIdOk, "OK", {260, 7, 50, 14}},
        {kIdCancel, "Cancel", {260, 23, 50, 14}},
        {kIdOpenMidi, "Open Midi", {16, 35, 62, 20}},
        {kIdExtractToTxt, "Excstract to TXT", {88, 35, 62, 20}},
        {kIdGenerateNote, "Generate Note", {163, 35, 62, 20}},
    };
    const DialogBaseUnits base = BaseUnitsOf(QApplication::font());
    EXPECT_EQ(dialog.windowTitle(), "Melotab");
    EXPECT_EQ(dialog.size(), MapDialogSize({317, 86}, base));
    EXPECT_EQ(dialog.findChildren<QPushButton*>().size(), 5);

    QWidget* previous = nullptr;
    for (const Expected& expected : buttons) {
        SCOPED_TRACE(expected.text);
        QPushButton* button = FindButton(&dialog, expected.id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), expected.text);
        EXPECT_EQ(button->geometry(), MapDialogRect(expected.dialogUnits, base));
        EXPECT_EQ(button->isDefault(), expected.id == kIdOk);
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
        EXPECT_EQ(dialog.focusWidget() == button, expected.id == kIdOk);
        if (previous) {
            EXPECT_EQ(previous->nextInFocusChain(), button);
        }
        previous = button;
    }
}

TEST_F(MelotabDialogTest, OkAndCancelEndTheDialog)
{
    for (auto [id, result] : {std::pair{kIdOk, QDialog::Accepted}, {kIdCancel, QDialog::Rejected}}) {
        dialog.show();
        Click(id);
        EXPECT_FALSE(dialog.isVisible()) << id;
        EXPECT_EQ(dialog.result(), result) << id;
    }
}

TEST_F(MelotabDialogTest, GenerateNoteWritesTheNoteTableWithoutAFile)
{
    Click(kIdGenerateNote);
    const fs::path out(referenceDir.path().toStdString());
    ASSERT_EQ(RunGenerateNoteJob(out), std::nullopt);
    EXPECT_EQ(Output("tab_note.txt"), ReadText(out / "tab_note.txt"));
    EXPECT_EQ(Output("midi.txt"), std::nullopt);
    EXPECT_TRUE(messages.empty());
}

TEST_F(MelotabDialogTest, OpenMidiWritesTableAndListingAndEnablesExtract)
{
    EXPECT_FALSE(ExtractEnabled());
    Open(firstTune);
    ExpectOutputsOf(firstTune);
    EXPECT_TRUE(ExtractEnabled());
    EXPECT_TRUE(messages.empty());
}

TEST_F(MelotabDialogTest, ExtractRewritesOnlyTheMelodyTable)
{
    Open(firstTune);
    WriteText(home / "midi.txt", "stale");
    WriteText(home / "midi_full.txt", "stale");
    Click(kIdExtractToTxt);
    EXPECT_EQ(Output("midi.txt"), ExpectedOutput(firstTune, "midi.txt"));
    EXPECT_EQ(Output("midi_full.txt"), "stale");
    EXPECT_TRUE(messages.empty());
}

TEST_F(MelotabDialogTest, ExtractDoesNothingBeforeAFileIsOpened)
{
    Click(kIdExtractToTxt);
    EXPECT_EQ(Output("midi.txt"), std::nullopt);
    EXPECT_TRUE(messages.empty());
}

TEST_F(MelotabDialogTest, CancellingTheFileDialogChangesNothing)
{
    Open(std::nullopt);
    EXPECT_FALSE(dialog.HasImage());
    EXPECT_FALSE(ExtractEnabled());
    EXPECT_EQ(Output("midi.txt"), std::nullopt);
    EXPECT_EQ(Output("midi_full.txt"), std::nullopt);

    Open(firstTune);
    WriteText(home / "midi.txt", "kept");
    WriteText(home / "midi_full.txt", "kept");
    Open(std::nullopt);
    EXPECT_EQ(Output("midi.txt"), "kept");
    EXPECT_EQ(Output("midi_full.txt"), "kept");
    Click(kIdExtractToTxt);  // still the first file
    EXPECT_EQ(Output("midi.txt"), ExpectedOutput(firstTune, "midi.txt"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(MelotabDialogTest, OpeningASecondFileReplacesTheImage)
{
    Open(firstTune);
    Open(secondTune);
    ExpectOutputsOf(secondTune);
    ASSERT_NE(ExpectedOutput(firstTune, "midi.txt"), ExpectedOutput(secondTune, "midi.txt"));
    WriteText(home / "midi.txt", "stale");
    Click(kIdExtractToTxt);
    EXPECT_EQ(Output("midi.txt"), ExpectedOutput(secondTune, "midi.txt"));
}

TEST_F(MelotabDialogTest, AFileThatCannotBeReadIsReportedAndKeepsTheImage)
{
    const fs::path notMidi = home / "notes.txt";
    WriteText(notMidi, "just some text, not a MIDI file");
    for (const fs::path& bad : {home / "missing.mid", notMidi}) {
        SCOPED_TRACE(bad.string());
        Open(firstTune);
        WriteText(home / "midi.txt", "kept");
        WriteText(home / "midi_full.txt", "kept");
        messages.clear();

        Open(bad);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].contains(QString::fromStdString(bad.filename().string()))) << messages[0].toStdString();
        EXPECT_EQ(Output("midi.txt"), "kept");
        EXPECT_EQ(Output("midi_full.txt"), "kept");
        Click(kIdExtractToTxt);
        EXPECT_EQ(Output("midi.txt"), ExpectedOutput(firstTune, "midi.txt"));
    }
}

TEST_F(MelotabDialogTest, AnOutputThatCannotBeWrittenIsReported)
{
    // A folder in the way of each output in turn.
    struct Case {
        const char* blocked;
        int button;
    };
    for (const Case& c : {Case{"midi.txt", kIdOpenMidi}, Case{"midi_full.txt", kIdOpenMidi},
                          Case{"midi.txt", kIdExtractToTxt}, Case{"tab_note.txt", kIdGenerateNote}}) {
        SCOPED_TRACE(c.blocked);
        nextChoice = firstTune;
        if (c.button == kIdExtractToTxt)
            Click(kIdOpenMidi);
        fs::remove_all(home / c.blocked);
        fs::create_directory(home / c.blocked);
        messages.clear();
        Click(c.button);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].contains(c.blocked)) << messages[0].toStdString();
        fs::remove_all(home / c.blocked);
    }
}

TEST_F(MelotabDialogTest, FailuresShowAMessageBox)
{
    CMelotabDlg quiet;
    quiet.SetFileChooser([this](QWidget*) { return home / "missing.mid"; });
    quiet.show();
    QString shown;
    WhenModalOpens([&](QWidget* window) {
        if (auto* box = qobject_cast<QMessageBox*>(window))
            shown = box->text();
    });
    FindButton(&quiet, kIdOpenMidi)->click();
    EXPECT_TRUE(shown.contains("missing.mid")) << shown.toStdString();
}

TEST_F(MelotabDialogTest, FileDialogStartsInTheDoorbellTunesFolder)
{
    const auto canonical = [](const QString& path) { return QDir(path).canonicalPath(); };
    const QString tunes = QString::fromStdString((home / "MIDI" / "Door Ring").string());
    const auto chooser = MakeMidiFileDialog(&dialog);
    EXPECT_EQ(chooser->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(chooser->nameFilters(), QStringList({"Midi Files (*.mid)", "All Files (*.*)"}));
    EXPECT_EQ(canonical(chooser->directory().path()), canonical(tunes));

    fs::remove_all(home / "MIDI");
    EXPECT_EQ(canonical(MakeMidiFileDialog(&dialog)->directory().path()), canonical(homeDir.path()));
}

TEST_F(MelotabDialogTest, ContextMenuEndsWithASeparatorAndTheAboutItem)
{
    const QList<QAction*> actions = dialog.SystemMenu()->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    EXPECT_EQ(actions.back()->text(), "&About Melotab...");
    EXPECT_EQ(actions.back()->data().toInt(), kIdAboutCommand);

    QWidget* shownMenu = nullptr;
    WhenWindowOpens([] { return QApplication::activePopupWidget(); }, [&](QWidget* window) { shownMenu = window; });
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5), dialog.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&dialog, &rightClick);
    EXPECT_EQ(shownMenu, dialog.SystemMenu());
}

TEST_F(MelotabDialogTest, AboutItemOpensTheAboutBoxModally)
{
    bool sawAbout = false;
    WhenModalOpens([&](QWidget* window) { sawAbout = qobject_cast<CAboutDlg*>(window) != nullptr; });
    dialog.SystemMenu()->actions().back()->trigger();
    EXPECT_TRUE(sawAbout);
}

TEST_F(MelotabDialogTest, IconComesInBothSizes)
{
    const QList<QSize> sizes = dialog.windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_FALSE(dialog.windowIcon().pixmap(16, 16).toImage().isNull());
}

// ---- The panel that grows after "Open Midi": the table, the roll, Play.

// Lets the event loop run until `done` holds, as long as a loaded machine may need.
template <typename Condition>
bool ProcessEventsUntil(Condition done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// C4 and D4 for a quarter each, a quarter's rest, E4 for a half: the table
// 0x81, 0x83, 0x80, 0Xe5.
std::vector<std::uint8_t> WorkedTune()
{
    return MidiFileBytes(96, {MidiTrackBuilder().note(0, 96, 60).note(96, 192, 62).note(288, 480, 64).endOfTrack(480)});
}

std::vector<std::string> WarningTexts(const CMelodyPanel* panel)
{
    std::vector<std::string> texts;
    for (int row = 0; row < panel->Warnings()->count(); ++row)
        texts.push_back(panel->Warnings()->item(row)->text().toStdString());
    return texts;
}

TEST_F(MelotabDialogTest, OpeningAFileGrowsThePanelWithTheTableAndItsRoll)
{
    const DialogBaseUnits base = BaseUnitsOf(QApplication::font());
    EXPECT_EQ(dialog.MelodyPanel(), nullptr);
    const fs::path worked = home / "worked.mid";
    midi_builder::WriteBytes(worked, WorkedTune());
    Open(worked);

    const CMelodyPanel* panel = dialog.MelodyPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(dialog.width(), MapDialogSize({317, 86}, base).width());
    EXPECT_GT(dialog.height(), MapDialogSize({317, 86}, base).height());
    EXPECT_LE(panel->geometry().bottom(), dialog.height());

    MidiImage image{WorkedTune()};
    const MelodyAnalysis analysis = AnalyseMelody(image);
    EXPECT_EQ(panel->SizeLabel()->text().toStdString(), TableSizeLine(analysis));
    EXPECT_EQ(panel->RoomLabel()->text().toStdString(), RoomLine(analysis, DemoDoorbellRoom()));
    EXPECT_EQ(panel->NotesLabel()->text().toStdString(), NoteRangeLine(analysis) + "; track 1 of 1 converted");
    EXPECT_EQ(WarningTexts(panel), std::vector<std::string>{analysis.warnings.at(0).text});

    // One bar per note entry: later entries to the right, a higher note
    // index higher up, the length in proportion, the rest a gap.
    CPianoRoll* roll = panel->Roll();
    ASSERT_EQ(roll->Entries().size(), 4u);
    const QRectF c4 = roll->BarRect(0), d4 = roll->BarRect(1), rest = roll->BarRect(2), e4 = roll->BarRect(3);
    EXPECT_LT(d4.top(), c4.top());
    EXPECT_LT(c4.top(), e4.top() + 5 * c4.height());
    EXPECT_LT(e4.top(), d4.top());
    EXPECT_NEAR(d4.left() - c4.left(), c4.width() + 1, 0.01);
    EXPECT_NEAR(e4.left() - d4.left(), 2 * (d4.width() + 1), 0.01) << "the rest's gap";
    EXPECT_NEAR(e4.width() + 1, 7.0 / 4 * (c4.width() + 1), 0.01);
    EXPECT_GE(rest.left(), d4.right());

    // What the roll draws: bar colour where a note sounds, none in the rest.
    const QImage picture = roll->grab().toImage();
    EXPECT_NE(picture.pixelColor(c4.center().toPoint()), picture.pixelColor(rest.center().toPoint()));
    EXPECT_EQ(picture.pixelColor(c4.center().toPoint()), picture.pixelColor(e4.center().toPoint()));
}

TEST_F(MelotabDialogTest, ThePanelFollowsTheFileLastOpened)
{
    Open(secondTune);
    const fs::path chord = home / "chord.mid";
    midi_builder::WriteBytes(
        chord,
        MidiFileBytes(96,
                      {MidiTrackBuilder().noteOn(0, 60).noteOn(0, 64).noteOff(96, 60).noteOff(96, 64).endOfTrack(96)}));
    Open(chord);
    const CMelodyPanel* panel = dialog.MelodyPanel();
    EXPECT_EQ(WarningTexts(panel), std::vector<std::string>{"Chord at tick 0 (C4 E4): only E4 sounds."});
    EXPECT_EQ(panel->Roll()->Entries().size(), 1u);
    Open(firstTune);
    EXPECT_EQ(WarningTexts(panel), std::vector<std::string>{"No warnings."});
    EXPECT_EQ(panel->Roll()->Entries().size(), 2u);
}

// A file cut off part way, and a chord of a crafted file's many notes: each
// warning is one short line of the list.
TEST_F(MelotabDialogTest, WarningsOfACutFileAndOfAHugeChord)
{
    std::vector<std::uint8_t> cut = WorkedTune();
    cut.resize(40);  // two notes and 2 bytes of the third
    const fs::path cutFile = home / "cut.mid";
    midi_builder::WriteBytes(cutFile, cut);
    Open(cutFile);
    const CMelodyPanel* panel = dialog.MelodyPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(WarningTexts(panel),
              std::vector<std::string>{"Track 1 is cut short: its header claims 29 bytes, 18 are there."});

    MidiTrackBuilder chord;
    for (int i = 0; i < 100000; ++i)
        chord.noteOn(0, static_cast<std::uint8_t>(60 + i % 30));
    chord.noteOff(96, 60).endOfTrack(96);
    const fs::path chordFile = home / "chord.mid";
    midi_builder::WriteBytes(chordFile, MidiFileBytes(96, {chord}));
    Open(chordFile);
    const std::vector<std::string> texts = WarningTexts(panel);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0],
              "Chord at tick 0 (C4 C#4 D4 D#4 E4 F4 F#4 G4 G#4 A4 A#4 B4 C5 C#5 D5 D#5 ... and 99984 more "
              "notes): only A4 sounds.");
}

// Track 1: C4, G4 and E4 together, then G3; track 2: D5.
std::vector<std::uint8_t> TwoTrackTune()
{
    MidiTrackBuilder chords, melody;
    chords.noteOn(0, 60).noteOn(0, 67).noteOn(0, 64).noteOff(96, 60).noteOff(96, 64).noteOff(96, 67);
    chords.note(96, 192, 55).endOfTrack(192);
    melody.note(0, 48, 74).endOfTrack(48);
    return MidiFileBytes(96, {chords, melody});
}

TEST_F(MelotabDialogTest, TransposeFitTrackAndChordsConvertAgain)
{
    const fs::path tune = home / "two.mid";
    midi_builder::WriteBytes(tune, TwoTrackTune());
    Open(tune);
    CMelodyPanel* panel = dialog.MelodyPanel();
    ASSERT_NE(panel, nullptr);
    QSpinBox* transpose = panel->TransposeBox();
    QComboBox* track = panel->TrackBox();
    QComboBox* chords = panel->ChordsBox();
    EXPECT_EQ(transpose->value(), 0);
    EXPECT_EQ(transpose->minimum(), -48);
    EXPECT_EQ(transpose->maximum(), 48);
    EXPECT_EQ(chords->currentText(), "last");
    ASSERT_EQ(track->count(), 2);
    EXPECT_EQ(track->currentData().toInt(), 1);
    ExpectOutputsOf(tune);

    const std::string lastChord = *Output("midi.txt");
    chords->setCurrentIndex(chords->findText("highest"));
    WalkChoice choice;
    choice.rules.chords = ChordRule::Highest;
    EXPECT_EQ(Output("midi.txt"), ExpectedOutput(tune, "midi.txt", choice));
    EXPECT_NE(Output("midi.txt"), lastChord);
    EXPECT_EQ(panel->Roll()->Entries().at(0).noteIndex, 8) << "G4 sounds";
    EXPECT_EQ(panel->StatusLabel()->text(),
              QStringLiteral("Wrote midi.txt and midi_full.txt into %1.").arg(homeDir.path()));

    // Fit: G4 and G3 both inside an octave up.
    FindButton(panel, kIdFit)->click();
    EXPECT_EQ(transpose->value(), 12);
    choice.rules.transpose = 12;
    EXPECT_EQ(Output("midi.txt"), ExpectedOutput(tune, "midi.txt", choice));
    EXPECT_EQ(panel->Roll()->Entries().at(1).noteIndex, 8) << "G3 as G4";
    EXPECT_TRUE(FindButton(panel, kIdFit)->toolTip().contains("0 of 4 notes folded"))
        << FindButton(panel, kIdFit)->toolTip().toStdString();

    track->setCurrentIndex(1);
    choice.track = 2;
    EXPECT_EQ(Output("midi.txt"), ExpectedOutput(tune, "midi.txt", choice));
    EXPECT_EQ(Output("midi_full.txt"), ExpectedOutput(tune, "midi_full.txt", choice));
    EXPECT_EQ(panel->NotesLabel()->text().toStdString(),
              NoteRangeLine(AnalyseMelody(MidiImage{TwoTrackTune()}, 2, choice.rules)) + "; track 2 of 2 converted");

    // Excstract to TXT takes the choice too.
    WriteText(home / "midi.txt", "stale");
    Click(kIdExtractToTxt);
    EXPECT_EQ(Output("midi.txt"), ExpectedOutput(tune, "midi.txt", choice));
    EXPECT_TRUE(messages.empty());

    // A file opened anew starts again from no transposition, the last note and the first track.
    Open(firstTune);
    EXPECT_EQ(transpose->value(), 0);
    EXPECT_EQ(chords->currentText(), "last");
    EXPECT_EQ(track->count(), 1);
    EXPECT_FALSE(track->isEnabled());
    ExpectOutputsOf(firstTune);
}

TEST_F(MelotabDialogTest, ARingToneOpensLikeAMidiFile)
{
    const fs::path tune = home / "bell.rtttl";
    WriteText(tune, "Bell:d=4,o=4,b=125:c,d,8p.,2e\n");
    Open(tune);
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    ExpectOutputsOf(tune);
    EXPECT_EQ(dialog.MelodyPanel()->Roll()->Entries().size(), 4u);

    WriteText(tune, "Bell:d=4,o=4,b=125:c,x");
    Open(tune);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("at column 22, expected a note")) << messages[0].toStdString();
}

TEST_F(MelotabDialogTest, PlayRunsThePlayheadAndStopStops)
{
    Open(firstTune);  // 6 units, 0.75 s
    CMelodyPanel* panel = dialog.MelodyPanel();
    QPushButton* play = FindButton(&dialog, kIdPlay);
    QPushButton* stop = FindButton(&dialog, kIdStop);
    ASSERT_TRUE(play && stop);
    EXPECT_TRUE(play->isEnabled());
    EXPECT_FALSE(stop->isEnabled());

    play->click();
    EXPECT_TRUE(dialog.Player().IsPlaying()) << panel->StatusLabel()->text().toStdString();
    EXPECT_FALSE(play->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_TRUE(ProcessEventsUntil([&] { return panel->Roll()->Playhead() > 0; })) << "the playhead never moved";
    stop->click();
    EXPECT_FALSE(dialog.Player().IsPlaying());
    EXPECT_TRUE(panel->StatusLabel()->text().isEmpty()) << "still says it plays";
    EXPECT_TRUE(play->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_LT(panel->Roll()->Playhead(), 0);

    // Played to its end, the buttons come back by themselves.
    play->click();
    EXPECT_TRUE(ProcessEventsUntil([&] { return play->isEnabled(); }));
    EXPECT_FALSE(dialog.Player().IsPlaying());
    EXPECT_FALSE(stop->isEnabled());
}

TEST_F(MelotabDialogTest, WithoutASoundDevicePlaySaysSoAndTheWavIsStillWritten)
{
    const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
    qputenv("SDL_AUDIODRIVER", "no_such_driver");
    Open(firstTune);
    QPushButton* play = FindButton(&dialog, kIdPlay);
    play->click();
    qputenv("SDL_AUDIODRIVER", driver);

    const CMelodyPanel* panel = dialog.MelodyPanel();
    EXPECT_TRUE(panel->StatusLabel()->text().startsWith("No sound device"))
        << panel->StatusLabel()->text().toStdString();
    EXPECT_EQ(play->toolTip(), panel->StatusLabel()->text());
    EXPECT_TRUE(play->isEnabled());
    EXPECT_FALSE(dialog.Player().IsPlaying());

    FindButton(&dialog, kIdWriteWav)->click();
    const fs::path reference = fs::path(referenceDir.path().toStdString()) / "midi.wav";
    MidiImage image;
    ASSERT_EQ(ReadMidiFile(firstTune, image), std::nullopt);
    ASSERT_EQ(RunPreviewJob(image, reference), std::nullopt);
    EXPECT_EQ(Output("midi.wav"), ReadText(reference));
    EXPECT_TRUE(panel->StatusLabel()->text().contains("midi.wav")) << panel->StatusLabel()->text().toStdString();
    EXPECT_TRUE(messages.empty());
}

std::unique_ptr<QMimeData> FileUrls(const QList<QUrl>& urls)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

// Whether the dialog takes the drag, and then the drop.
bool DragAndDrop(QWidget* target, const QMimeData* data)
{
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return true;
}

TEST_F(MelotabDialogTest, DroppingAMidiFileOpensIt)
{
    const QUrl first = QUrl::fromLocalFile(QString::fromStdString(firstTune.string()));
    const QUrl second = QUrl::fromLocalFile(QString::fromStdString(secondTune.string()));
    EXPECT_FALSE(DragAndDrop(&dialog, FileUrls({first, second}).get())) << "two files at once";
    EXPECT_FALSE(DragAndDrop(&dialog, FileUrls({QUrl("https://example.org/tune.mid")}).get())) << "not a local file";
    EXPECT_FALSE(dialog.HasImage());

    EXPECT_TRUE(DragAndDrop(&dialog, FileUrls({first}).get()));
    ExpectOutputsOf(firstTune);
    EXPECT_NE(dialog.MelodyPanel(), nullptr);
    EXPECT_TRUE(ExtractEnabled());

    const fs::path notMidi = home / "notes.txt";
    WriteText(notMidi, "not a MIDI file");
    EXPECT_TRUE(DragAndDrop(&dialog, FileUrls({QUrl::fromLocalFile(QString::fromStdString(notMidi.string()))}).get()));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("notes.txt"));
    ExpectOutputsOf(firstTune);
}

// Every file below `folder` and its bytes.
QMap<QString, QByteArray> FilesBelow(const fs::path& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator walk(QString::fromStdString(folder.string()), QDir::Files | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        QFile file(walk.next());
        file.open(QIODevice::ReadOnly);
        files.insert(walk.filePath(), file.readAll());
    }
    return files;
}

// Qt's file dialog stores its history in the user's configuration as it
// closes; melotab keeps no settings, so nothing of it may land there.
TEST_F(MelotabDialogTest, ChoosingAFileLeavesTheUsersConfigurationAlone)
{
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home / ".config").string()));
    fs::create_directories(home / ".config");
    WriteText(home / ".config" / "QtProject.conf", "[FileDialog]\nhistory=/elsewhere\n");
    const auto before = FilesBelow(home);

    CMelotabDlg withFileDialog;  // the real file dialog
    withFileDialog.show();
    WhenModalOpens([&](QWidget* window) {
        auto* chooser = qobject_cast<QFileDialog*>(window);
        ASSERT_NE(chooser, nullptr);
        // As a user types the name; selectFile() leaves a focused name field alone.
        auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(firstTune.string()));
        static_cast<QDialog*>(chooser)->accept();  // QFileDialog's own accept() is protected
    });
    FindButton(&withFileDialog, kIdOpenMidi)->click();
    ASSERT_TRUE(withFileDialog.HasImage());
    qputenv("XDG_CONFIG_HOME", configHome);

    auto after = FilesBelow(home);
    for (const char* output : {"midi.txt", "midi_full.txt"})
        EXPECT_EQ(after.remove(QString::fromStdString((home / output).string())), 1) << output;
    EXPECT_EQ(after.keys(), before.keys());
    EXPECT_EQ(after, before);
}

// "melotab FILE.mid", as a file manager starts it: the dialog opens with the
// file converted, where a command line with an option converts and ends.
TEST_F(MelotabDialogTest, AFileAloneOnTheCommandLineOpensTheDialogWithIt)
{
    test_support::Command command({MELOTAB_PROGRAM, firstTune.string()});
    command.setEnvironment = {"QT_QPA_PLATFORM=offscreen"};
    test_support::Child melotab(std::move(command));
    ASSERT_TRUE(melotab.started()) << melotab.startError();

    const bool converted = ProcessEventsUntil([&] { return Output("midi_full.txt").has_value(); });
    const bool stillOpen = !melotab.Ended();
    melotab.Stop();
    ASSERT_TRUE(converted) << "no midi_full.txt in the home folder";
    EXPECT_TRUE(stillOpen) << "melotab ended instead of showing its dialog";
    ExpectOutputsOf(firstTune);
}

}  // namespace

}  // namespace melotab
