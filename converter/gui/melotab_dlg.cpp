#include "melotab_dlg.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "about_dlg.h"
#include "dialog_controls.h"
#include "dialog_units.h"
#include "melotab_icon.h"

namespace {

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
    setFixedSize(MapDialogSize({317, 86}, BaseUnitsOf(font())));
    CreateButtons();
    CreateSystemMenu();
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

void CMelotabDlg::OnOpenMidi()
{
    const auto file = chooseFile(this);
    if (!file)
        return;
    // A file that cannot be read leaves the current image as it was.
    MidiImage opened;
    if (JobError error = ReadMidiFile(*file, opened)) {
        Report(error);
        return;
    }
    image = std::move(opened);
    extractButton->setEnabled(true);
    Report(RunOpenMidiJob(*image, DefaultOutputDir()));
}

void CMelotabDlg::OnExtractToTxt()
{
    if (!image)
        return;
    Report(RunExtractJob(*image, DefaultOutputDir()));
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
