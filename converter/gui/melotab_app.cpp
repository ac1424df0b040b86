#include "melotab_app.h"

#include "dialog_main.h"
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
    CMelotabApp app(argc, argv);
    return app.RunMainDialog();
}
