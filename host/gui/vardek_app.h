// The application object: builds the main frame (and with it the running
// emulator), shows it, and runs one slice whenever the event queue is empty.
#pragma once

#include <QApplication>
#include <QTimer>
#include <memory>

#include "host/image/firmware_image.h"
#include "host/run/machine_setup.h"
#include "host/app/windowed.h"

namespace vardek {

class CMainFrame;
class MachineRun;

class CVardekApp : public QApplication {
    Q_OBJECT
public:
    CVardekApp(int& argc, char** argv);
    ~CVardekApp() override;

    // Creates the run object and the main frame on it, shows the frame,
    // then starts the run loop; `guest`, if given, then takes a turn after
    // each of the window's. The image's last machine and breakpoints come
    // back, but for the parts of `setup` given.
    // `terminal`, if given, is joined to the run object's serial port.
    void InitInstance(const FirmwareImage& image, const MachineSetup& setup = {}, const WindowGuestFactory& guest = {},
                      GivenSetup given = {}, std::unique_ptr<SerialPty> terminal = {});
    // Stops the run loop and ends the frame, its guest and its run object,
    // without closing the frame (nothing of the window is stored, only the
    // running image's session); a later InitInstance starts afresh.
    void ExitInstance();

    CMainFrame* mainFrame = nullptr;

public slots:
    // The About box, modal; no slice runs while it is open.
    void OnAppAbout();

private:
    static void KeepQtsFileDialogHistoryOut();
    void OnIdle();

    static constexpr int pausedTurnMs = 5;

    std::unique_ptr<MachineRun> run;     // goes after the frame that runs on it
    std::unique_ptr<CMainFrame> ownedFrame;
    std::unique_ptr<WindowGuest> guest;  // goes before the frame it drives
    QTimer runTimer;                     // zero interval: fires whenever the event queue is empty
};

}  // namespace vardek
