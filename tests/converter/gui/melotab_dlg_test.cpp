#include "melotab_dlg.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "about_dlg.h"
#include "dialog_controls.h"
#include "dialog_units.h"
#include "midi_builder.h"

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
    std::string ExpectedOutput(const fs::path& file, const char* name) const
    {
        MidiImage image;
        const fs::path out(referenceDir.path().toStdString());
        EXPECT_EQ(ReadMidiFile(file, image), std::nullopt);
        EXPECT_EQ(RunOpenMidiJob(image, out), std::nullopt);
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

}  // namespace
