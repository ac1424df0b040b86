// The converter's dialog program: the application runs the one modal
// CMelotabDlg and ends when it closes.
#pragma once

#include <QApplication>

class CMelotabApp : public QApplication {
    Q_OBJECT
public:
    CMelotabApp(int& argc, char** argv);

    // Runs the dialog to its end; returns the process exit status.
    int RunMainDialog();
};
