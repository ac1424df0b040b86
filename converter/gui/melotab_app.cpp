#include "converter/gui/melotab_app.h"

#include <QSettings>

#include <iostream>

#include "converter/gui/dialog_main.h"
#include "converter/gui/display_check.h"
#include "converter/gui/melotab_dlg.h"
#include "converter/gui/melotab_icon.h"

namespace melotab {

CMelotabApp::CMelotabApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Melotab"));
    setApplicationVersion(QStringLiteral(MELOTAB_VERSION));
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
    if (const std::optional<std::string> noDisplay = WhyNoDisplay()) {
        std::cerr << "melotab: cannot open the dialog: no display (" << *noDisplay
                  << "); give an option such as --out-dir DIR with the MIDI file, or --notes, to convert on the command line.\n";
        return 1;
    }
    CMelotabApp app(argc, argv);
    return app.RunMainDialog(midiFile);
}

}  // namespace melotab
