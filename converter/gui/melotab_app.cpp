#include "melotab_app.h"

#include <iostream>

#include "dialog_main.h"
#include "display_check.h"
#include "melotab_dlg.h"
#include "melotab_icon.h"

CMelotabApp::CMelotabApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Melotab"));
    setApplicationVersion(QStringLiteral(MELOTAB_VERSION));
    setWindowIcon(MelotabIcon());
}

int CMelotabApp::RunMainDialog()
{
    CMelotabDlg dialog;
    dialog.exec();  // OK and Cancel both simply end the program
    return 0;
}

int RunDialog(int& argc, char** argv)
{
    if (const std::optional<std::string> noDisplay = WhyNoDisplay()) {
        std::cerr << "melotab: cannot open the dialog: no display (" << *noDisplay
                  << "); give a MIDI file or --notes to convert on the command line.\n";
        return 1;
    }
    CMelotabApp app(argc, argv);
    return app.RunMainDialog();
}
