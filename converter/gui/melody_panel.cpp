#include "converter/gui/melody_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "converter/gui/dialog_controls.h"
#include "converter/gui/piano_roll.h"

namespace melotab {

namespace {

constexpr int kRollHeightUnits = 100;
constexpr int kWarningsHeightUnits = 40;
const QSize kButtonUnits(50, 14);

QLabel* AddLine(QVBoxLayout* layout, const char* name)
{
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    return label;
}

// The chord rules in the order the Chords box lists them.
constexpr ChordRule kChordRules[] = {ChordRule::Last, ChordRule::Highest, ChordRule::Lowest};
const char* const kChordRuleNames[] = {"last", "highest", "lowest"};

QLabel* AddBuddyLabel(QHBoxLayout* row, const QString& text, QWidget* control)
{
    auto* label = new QLabel(text);
    label->setBuddy(control);
    row->addWidget(label);
    row->addWidget(control);
    return label;
}

QString TrackChoiceText(const MelodyAnalysis& analysis)
{
    return QStringLiteral("; track %1 of %2 converted").arg(analysis.convertedTrack).arg(analysis.tracks.size());
}

}  // namespace

CMelodyPanel::CMelodyPanel(QWidget* parent, DialogBaseUnits base) : QWidget(parent)
{
    setObjectName(QStringLiteral("melodyPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    sizeLine = AddLine(layout, "tableSize");
    roomLine = AddLine(layout, "room");
    notesLine = AddLine(layout, "notes");
    layout->addLayout(CreateChoiceControls(base));

    roll = new CPianoRoll;
    roll->setObjectName(QStringLiteral("pianoRoll"));
    rollScroller = new QScrollArea;
    rollScroller->setWidget(roll);
    rollScroller->setWidgetResizable(true);
    rollScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rollScroller->setFixedHeight(MapDialogSize({0, kRollHeightUnits}, base).height());
    layout->addWidget(rollScroller);

    warnings = new QListWidget;
    warnings->setObjectName(QStringLiteral("warnings"));
    warnings->setFixedHeight(MapDialogSize({0, kWarningsHeightUnits}, base).height());
    warnings->setWordWrap(true);
    layout->addWidget(warnings);

    auto* buttons = new QHBoxLayout;
    const QSize buttonSize = MapDialogSize(kButtonUnits, base);
    play = AddPushButton(this, kIdPlay, QStringLiteral("&Play"), {}, base);
    stop = AddPushButton(this, kIdStop, QStringLiteral("&Stop"), {}, base);
    auto* writeWav = AddPushButton(this, kIdWriteWav, QStringLiteral("&Write WAV"), {}, base);
    writeWav->setToolTip(QStringLiteral("Writes what Play plays to midi.wav beside midi.txt"));
    for (QPushButton* button : {play, stop, writeWav}) {
        button->setFixedSize(buttonSize);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // Two lines kept free, so that no message moves the roll.
    status = AddLine(layout, "status");
    status->setWordWrap(true);
    status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status->setFixedHeight(2 * status->fontMetrics().lineSpacing());
    SetPlaying(false);
}

// Transpose [spin] Fit, Track [box], Chords [box]: each change asks the
// dialog to convert again.
QHBoxLayout* CMelodyPanel::CreateChoiceControls(DialogBaseUnits base)
{
    auto* row = new QHBoxLayout;
    transpose = new QSpinBox;
    transpose->setObjectName(QStringLiteral("transpose"));
    transpose->setRange(-kTransposeLimit, kTransposeLimit);
    transpose->setSuffix(QStringLiteral(" semitones"));
    // Typing "12" is one change, not a "1" first.
    transpose->setKeyboardTracking(false);
    AddBuddyLabel(row, QStringLiteral("&Transpose"), transpose);
    fit = AddPushButton(this, kIdFit, QStringLiteral("&Fit"), {}, base);
    fit->setFixedSize(MapDialogSize({30, 14}, base));
    row->addWidget(fit);
    row->addSpacing(MapDialogSize({6, 0}, base).width());

    track = new QComboBox;
    track->setObjectName(QStringLiteral("track"));
    track->setToolTip(QStringLiteral("The tracks that hold notes; the table takes one"));
    AddBuddyLabel(row, QStringLiteral("Trac&k"), track);
    row->addSpacing(MapDialogSize({6, 0}, base).width());

    chords = new QComboBox;
    chords->setObjectName(QStringLiteral("chords"));
    for (const char* name : kChordRuleNames)
        chords->addItem(QString::fromLatin1(name));
    chords->setToolTip(QStringLiteral("Which note of notes that start together the table keeps"));
    AddBuddyLabel(row, QStringLiteral("C&hords"), chords);
    row->addStretch(1);

    connect(transpose, &QSpinBox::valueChanged, this, &CMelodyPanel::ChoiceChanged);
    connect(track, &QComboBox::currentIndexChanged, this, &CMelodyPanel::ChoiceChanged);
    connect(chords, &QComboBox::currentIndexChanged, this, &CMelodyPanel::ChoiceChanged);
    connect(fit, &QPushButton::clicked, this, &CMelodyPanel::OnFit);
    return row;
}

void CMelodyPanel::OnFit()
{
    transpose->setValue(fittingTranspose);  // a change only when it is another shift
}

void CMelodyPanel::ResetChoice(const MelodyAnalysis& analysis)
{
    const QSignalBlocker quietTranspose(transpose), quietTrack(track), quietChords(chords);
    transpose->setValue(0);
    chords->setCurrentIndex(0);
    track->clear();
    for (const MidiTrackSummary& summary : analysis.tracks) {
        if (summary.noteCount == 0)
            continue;
        track->addItem(QStringLiteral("%1 (%2 notes)").arg(summary.number).arg(summary.noteCount), summary.number);
        if (summary.number == analysis.convertedTrack)
            track->setCurrentIndex(track->count() - 1);
    }
    track->setEnabled(track->count() > 1);
}

WalkChoice CMelodyPanel::Choice() const
{
    WalkChoice choice;
    choice.track = track->currentIndex() >= 0 ? track->currentData().toInt() : 0;
    choice.rules.transpose = transpose->value();
    choice.rules.chords = kChordRules[std::max(0, chords->currentIndex())];
    return choice;
}

void CMelodyPanel::ShowAnalysis(const MelodyAnalysis& analysis, const std::optional<ProgramRoom>& room)
{
    sizeLine->setText(QString::fromStdString(TableSizeLine(analysis)));
    roomLine->setText(QString::fromStdString(RoomLine(analysis, room)));
    roomLine->setToolTip(room ? QString::fromStdString(RoomOriginLine(*room)) : QString());
    const bool fits = room && static_cast<std::int64_t>(analysis.tableBytes()) <= room->free();
    roomLine->setStyleSheet(room && !fits ? QStringLiteral("color: #b00000;") : QString());
    notesLine->setText(QString::fromStdString(NoteRangeLine(analysis)) + TrackChoiceText(analysis));
    roll->SetEntries(analysis.entries);
    fittingTranspose = analysis.keyUse.fittingTranspose();
    const KeyUse& use = analysis.keyUse;
    fit->setToolTip(QStringLiteral("Transpose by %1, which puts the most note time inside C4-F6: %2 of %3 notes folded")
                        .arg(fittingTranspose)
                        .arg(use.foldedNotes(fittingTranspose))
                        .arg(use.notes()));
    warnings->clear();
    for (const MelodyWarning& warning : analysis.warnings)
        warnings->addItem(QString::fromStdString(warning.text));
    if (analysis.warnings.empty())
        warnings->addItem(QStringLiteral("No warnings."));
    SetStatus({});
}

void CMelodyPanel::SetPlaying(bool playing)
{
    // The keyboard focus goes with the button that can be pressed.
    const bool focusHere = play->hasFocus() || stop->hasFocus();
    play->setEnabled(!playing);
    stop->setEnabled(playing);
    if (focusHere)
        (playing ? stop : play)->setFocus();
    if (!playing)
        roll->SetPlayhead(-1);
}

void CMelodyPanel::SetPlayhead(double units)
{
    roll->SetPlayhead(units);
    constexpr int kAheadPixels = 60;
    rollScroller->ensureVisible(static_cast<int>(roll->PlayheadX()), 0, kAheadPixels, 0);
}

void CMelodyPanel::SetStatus(const QString& text)
{
    status->setText(text);
}

}  // namespace melotab
