#include "converter/gui/melody_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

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

void CMelodyPanel::ShowAnalysis(const MelodyAnalysis& analysis, const std::optional<ProgramRoom>& room)
{
    sizeLine->setText(QString::fromStdString(TableSizeLine(analysis)));
    roomLine->setText(QString::fromStdString(RoomLine(analysis, room)));
    roomLine->setToolTip(room ? QString::fromStdString(RoomOriginLine(*room)) : QString());
    const bool fits = room && static_cast<std::int64_t>(analysis.tableBytes()) <= room->free();
    roomLine->setStyleSheet(room && !fits ? QStringLiteral("color: #b00000;") : QString());
    notesLine->setText(QString::fromStdString(NoteRangeLine(analysis)) + TrackChoiceText(analysis));
    roll->SetEntries(analysis.entries);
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
