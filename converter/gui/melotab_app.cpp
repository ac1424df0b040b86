#include "melotab_app.h"

#include <QSettings>

#include "dialog_main.h"
#include "melotab_dlg.h"
#include "melotab_icon.h"

CMelotabApp::CMelotabApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Melotab"));
    setApplicationVersion(QStringLiteral("1.0.0.1"));
    setWindowIcon(MelotabIcon());
    KeepNoSettings();
}

void CMelotabApp::KeepNoSettings()
{
    // Melotab keeps no settings, but Qt's file dialog stores its history,
    // last folder and view in QSettings("QtProject") of the user scope
    // (~/.config/QtProject.conf) as it closes. With the user scope's folder
    // at /dev/null, which no file can be created under, those writes fail
    // quietly and nothing is read back either.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
}

int CMelotabApp::RunMainDialog(const std::optional<std::filesystem::path>& midiFile)
{
    CMelotabDlg dialog;
    if (midiFile) {
        dialog.show();
        dialog.OpenMidiFile(*midiFile);
    }
    dialog.exec();  // OK and Cancel both simply end the program
    return 0;
}

int RunDialog(int& argc, char** argv, const std::optional<std::filesystem::path>& midiFile)
{
    CMelotabApp app(argc, argv);
    return app.RunMainDialog(midiFile);
}
