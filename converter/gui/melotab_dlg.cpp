#include "converter/gui/melotab_dlg.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "converter/gui/about_dlg.h"
#include "converter/gui/dialog_controls.h"
#include "converter/gui/dialog_units.h"
#include "converter/doorbell_room.h"
#include "converter/gui/melody_panel.h"
#include "converter/melody_preview.h"
#include "converter/gui/melotab_icon.h"
#include "converter/gui/piano_roll.h"

namespace melotab {

namespace {

constexpr int kDialogWidthUnits = 317;
constexpr int kDialogHeightUnits = 86;
constexpr QPoint kPanelOriginUnits(7, 62);
constexpr int kPlayerWatchMs = 40;
const char* const kPreviewWavName = "midi.wav";

// The one local file dropped, or nothing when the drop is anything else.
std::optional<std::filesystem::path> DroppedFile(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1 || !data->urls().first().isLocalFile())
        return std::nullopt;
    return std::filesystem::path(QFile::encodeName(data->urls().first().toLocalFile()).toStdString());
}

std::optional<std::filesystem::path> ChooseMidiFileInDialog(QWidget* parent)
{
    const auto dialog = MakeMidiFileDialog(parent);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(QFile::encodeName(dialog->selectedFiles().first()).toStdString());
}

void ShowErrorBox(QWidget* parent, const QString& message)
{
    QMessageBox::warning(parent, QStringLiteral("Melotab"), message);
}

}  // namespace

std::unique_ptr<QFileDialog> MakeMidiFileDialog(QWidget* parent)
{
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters({QStringLiteral("Midi Files (*.mid)"), QStringLiteral("All Files (*.*)")});
    // The doorbell tunes' folder, or the home folder where there is none.
    const QDir tunes(QDir::home().filePath(QStringLiteral("MIDI/Door Ring")));
    dialog->setDirectory(tunes.exists() ? tunes : QDir::home());
    dialog->selectFile(QStringLiteral("*.mid"));
    return dialog;
}

CMelotabDlg::CMelotabDlg(QWidget* parent)
    : QDialog(parent), icon(MelotabIcon()), chooseFile(ChooseMidiFileInDialog), reportError(ShowErrorBox)
{
    setWindowTitle(QStringLiteral("Melotab"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(MapDialogSize({kDialogWidthUnits, kDialogHeightUnits}, BaseUnitsOf(font())));
    setAcceptDrops(true);
    CreateButtons();
    CreateSystemMenu();
    playerWatch.setInterval(kPlayerWatchMs);
    connect(&playerWatch, &QTimer::timeout, this, &CMelotabDlg::FollowPlayer);
    // The window manager shows this icon on the title bar, in the task
    // list and while the dialog is minimized.
    setWindowIcon(icon);
}

void CMelotabDlg::CreateButtons()
{
    const DialogBaseUnits base = BaseUnitsOf(font());
    auto* ok = AddPushButton(this, kIdOk, QStringLiteral("OK"), {260, 7, 50, 14}, base);
    auto* cancel = AddPushButton(this, kIdCancel, QStringLiteral("Cancel"), {260, 23, 50, 14}, base);
    auto* openMidi = AddPushButton(this, kIdOpenMidi, QStringLiteral("Open Midi"), {16, 35, 62, 20}, base);
    extractButton = AddPushButton(this, kIdExtractToTxt, QStringLiteral("Excstract to TXT"), {88, 35, 62, 20}, base);
    auto* generate = AddPushButton(this, kIdGenerateNote, QStringLiteral("Generate Note"), {163, 35, 62, 20}, base);
    ok->setDefault(true);
    // The melody table needs a file to read.
    extractButton->setEnabled(false);

    QWidget::setTabOrder(ok, cancel);
    QWidget::setTabOrder(cancel, openMidi);
    QWidget::setTabOrder(openMidi, extractButton);
    QWidget::setTabOrder(extractButton, generate);
    ok->setFocus();

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(openMidi, &QPushButton::clicked, this, &CMelotabDlg::OnOpenMidi);
    connect(extractButton, &QPushButton::clicked, this, &CMelotabDlg::OnExtractToTxt);
    connect(generate, &QPushButton::clicked, this, &CMelotabDlg::OnGenerateNote);
}

// The window manager's own menu is out of reach, so the dialog's context
// menu stands in for it: its usual window items, then the About item.
void CMelotabDlg::CreateSystemMenu()
{
    systemMenu = new QMenu(this);
    systemMenu->addAction(QStringLiteral("Mi&nimize"), this, &QWidget::showMinimized);
    systemMenu->addAction(QStringLiteral("&Close"), this, &QDialog::reject);
    systemMenu->addSeparator();
    QAction* about = systemMenu->addAction(QStringLiteral("&About Melotab..."), this, &CMelotabDlg::OnAbout);
    about->setData(kIdAboutCommand);
}

void CMelotabDlg::contextMenuEvent(QContextMenuEvent* event)
{
    systemMenu->exec(event->globalPos());
}

void CMelotabDlg::OnAbout()
{
    CAboutDlg about(this);
    about.exec();
}

void CMelotabDlg::dragEnterEvent(QDragEnterEvent* event)
{
    if (DroppedFile(event->mimeData()))
        event->acceptProposedAction();
}

void CMelotabDlg::dropEvent(QDropEvent* event)
{
    const auto file = DroppedFile(event->mimeData());
    if (!file)
        return;
    event->acceptProposedAction();
    OpenMidiFile(*file);
}

void CMelotabDlg::OnOpenMidi()
{
    if (const auto file = chooseFile(this))
        OpenMidiFile(*file);
}

void CMelotabDlg::OpenMidiFile(const std::filesystem::path& file)
{
    // A file that cannot be read leaves the current image as it was.
    MidiImage opened;
    if (JobError error = ReadTuneFile(file, opened)) {
        Report(error);
        return;
    }
    OnStop();
    image = std::move(opened);
    choice = {};
    extractButton->setEnabled(true);
    const JobError written = RunOpenMidiJob(*image, DefaultOutputDir());
    Analyse();
    ShowMelody();
    panel->ResetChoice(*analysis);
    Report(written);
}

void CMelotabDlg::Analyse()
{
    analysis = AnalyseMelody(*image, choice.track, choice.rules);
}

void CMelotabDlg::OnChoiceChanged()
{
    if (!image)
        return;
    OnStop();
    choice = panel->Choice();
    const std::filesystem::path outDir = DefaultOutputDir();
    const JobError written = RunOpenMidiJob(*image, outDir, choice);
    Analyse();
    ShowMelody();
    if (!written)
        panel->SetStatus(
            QStringLiteral("Wrote midi.txt and midi_full.txt into %1.").arg(QFile::decodeName(outDir.c_str())));
    Report(written);
}

// The first file opened makes the dialog grow the panel below its buttons.
void CMelotabDlg::ShowMelody()
{
    if (panel == nullptr) {
        const DialogBaseUnits base = BaseUnitsOf(font());
        panel = new CMelodyPanel(this, base);
        const QRect origin = MapDialogRect(QRect(kPanelOriginUnits, QSize(CMelodyPanel::kWidthUnits, 0)), base);
        panel->setGeometry(QRect(origin.topLeft(), QSize(origin.width(), panel->sizeHint().height())));
        // Below the panel the same margin as left of it.
        setFixedSize(width(), panel->geometry().bottom() + 1 + origin.left());
        connect(FindButton(panel, kIdPlay), &QPushButton::clicked, this, &CMelotabDlg::OnPlay);
        connect(FindButton(panel, kIdStop), &QPushButton::clicked, this, &CMelotabDlg::OnStop);
        connect(FindButton(panel, kIdWriteWav), &QPushButton::clicked, this, &CMelotabDlg::OnWriteWav);
        connect(panel, &CMelodyPanel::ChoiceChanged, this, &CMelotabDlg::OnChoiceChanged);
        panel->show();
    }
    panel->ShowAnalysis(*analysis, DemoDoorbellRoom());
}

void CMelotabDlg::OnPlay()
{
    if (!analysis)
        return;
    OnStop();
    if (auto problem = PreviewProblem(*analysis)) {
        panel->SetStatus(QStringLiteral("Cannot play: %1.").arg(QString::fromStdString(*problem)));
        return;
    }
    if (auto problem = player.Play(MelodyPreview(analysis->entries))) {
        // Without a sound card the preview can still be written and heard elsewhere.
        QString text = QString::fromStdString(*problem);
        text[0] = text[0].toUpper();
        text += QStringLiteral(". Write WAV still writes the preview.");
        panel->SetStatus(text);
        panel->PlayButton()->setToolTip(text);
        return;
    }
    panel->PlayButton()->setToolTip({});
    panel->SetStatus(QStringLiteral("Playing as the demo doorbell plays it."));
    panel->SetPlaying(true);
    playerWatch.start();
}

void CMelotabDlg::OnStop()
{
    const bool wasPlaying = playerWatch.isActive();
    playerWatch.stop();
    player.Stop();
    if (panel == nullptr)
        return;
    panel->SetPlaying(false);
    if (wasPlaying)
        panel->SetStatus({});
}

void CMelotabDlg::FollowPlayer()
{
    if (!player.IsPlaying()) {
        OnStop();
        return;
    }
    constexpr double kSamplesPerUnit = kPreviewSampleRate * kSecondsPerUnit;
    panel->SetPlayhead(static_cast<double>(player.Position()) / kSamplesPerUnit);
}

void CMelotabDlg::OnWriteWav()
{
    if (!image)
        return;
    const std::filesystem::path wav = DefaultOutputDir() / kPreviewWavName;
    const JobError error = RunPreviewJob(*image, wav, choice);
    if (!error)
        panel->SetStatus(QStringLiteral("Preview written to %1.").arg(QFile::decodeName(wav.c_str())));
    Report(error);
}

void CMelotabDlg::OnExtractToTxt()
{
    if (!image)
        return;
    Report(RunExtractJob(*image, DefaultOutputDir(), choice));
}

void CMelotabDlg::OnGenerateNote()
{
    Report(RunGenerateNoteJob(DefaultOutputDir()));
}

void CMelotabDlg::Report(const JobError& error)
{
    if (error)
        reportError(this, QString::fromStdString(*error));
}

}  // namespace melotab
