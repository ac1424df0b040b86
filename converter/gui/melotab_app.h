// The converter's dialog program: the application runs the one modal
// CMelotabDlg and ends when it closes.
#pragma once

#include <QApplication>
#include <filesystem>
#include <optional>

namespace melotab {

class CMelotabApp : public QApplication {
    Q_OBJECT
public:
    CMelotabApp(int& argc, char** argv);

    // Runs the dialog to its end, with `midiFile` opened first when given;
    // returns the process exit status.
    int RunMainDialog(const std::optional<std::filesystem::path>& midiFile = std::nullopt);

private:
    static void KeepNoSettings();
};

}  // namespace melotab
