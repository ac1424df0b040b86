#include "host/gui/vardek_app.h"

#include <QSettings>

#include <iostream>

#include "host/gui/about_dialog.h"
#include "host/gui/artwork.h"
#include "host/gui/debug_ui.h"
#include "host/gui/display_check.h"
#include "host/gui/emulator_view.h"
#include "host/sound/live_audio.h"
#include "host/run/live_debug_session.h"
#include "host/gui/main_frame.h"
#include "host/run/machine_run.h"
#include "host/run/run_loop.h"
#include "host/gui/string_table.h"
#include "host/gui/window_layout.h"
#include "host/app/windowed.h"

namespace vardek {

CVardekApp::CVardekApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromUtf8(text::appName));
    setOrganizationName(QStringLiteral("vardek"));  // the settings: ~/.config/vardek/Vardek.conf
    setApplicationVersion(QStringLiteral(VARDEK_VERSION));
    setWindowIcon(ApplicationIcon());
    KeepQtsFileDialogHistoryOut();
    runTimer.setInterval(0);
    connect(&runTimer, &QTimer::timeout, this, &CVardekApp::OnIdle);
}

CVardekApp::~CVardekApp() = default;

// Qt's file dialog stores its history, last folder and view in
// QSettings("QtProject") of the user scope (~/.config/QtProject.conf) as it
// closes. vardek's own settings are a file of their own (stored_settings),
// so with the user scope's folder at /dev/null, under which no file can be
// made, those writes fail quietly and nothing else is lost.
void CVardekApp::KeepQtsFileDialogHistoryOut() {
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
}

void CVardekApp::InitInstance(const FirmwareImage& image, const MachineSetup& setup,
                              const WindowGuestFactory& guestFactory, GivenSetup given,
                              std::unique_ptr<SerialPty> terminal) {
    run = std::make_unique<MachineRun>();
    run->JoinTerminal(std::move(terminal));
    ownedFrame = std::make_unique<CMainFrame>(*run, image, setup, given);
    mainFrame = ownedFrame.get();
    if (guestFactory) guest = guestFactory(*mainFrame);
    connect(mainFrame, &CMainFrame::aboutRequested, this, &CVardekApp::OnAppAbout);
    new WindowLayout(*mainFrame, &mainFrame->debugUi().layouts());  // as the last run left it, if one did
    mainFrame->show();
    runTimer.start();
}

void CVardekApp::ExitInstance() {
    runTimer.stop();
    guest.reset();
    mainFrame = nullptr;
    ownedFrame.reset();
    run.reset();
}

// While paused there is no slice to run, only the held sound to fade: the
// turns then come a few ms apart instead of as fast as the queue empties.
void CVardekApp::OnIdle() {
    DebugUi& debugger = mainFrame->debugUi();
    debugger.Turn();
    run->PumpTerminal();
    if (guest && !guest->Turn()) {
        runTimer.stop();
        mainFrame->close();
        quit();
        return;
    }
    const int interval = mainFrame->debugSession().paused() ? pausedTurnMs : 0;
    if (runTimer.interval() != interval) runTimer.setInterval(interval);
}

void CVardekApp::OnAppAbout() {
    runTimer.stop();
    CAboutDlg about(mainFrame);
    about.exec();
    runTimer.start();
}

namespace {

// Qt's X11 backing store hands its pixels to the server in shared memory, and
// before it paints over pixels it handed over that way it waits for the
// server to have read them: a round trip, and a wake-up of Qt's X event
// thread, at each of the register lines' fifty paints a second. Sent over
// the connection itself a paint waits for nothing. One who has set the
// variable keeps their choice.
void HandPixelsToTheXServerOverTheConnection() {
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
}

}  // namespace

int RunWindowed(int& argc, char** argv, const FirmwareImage& image, const MachineSetup& setup, GivenSetup given,
                const WindowGuestFactory& guest, std::unique_ptr<SerialPty> terminal) {
    if (const std::optional<std::string> noDisplay = WhyNoDisplay()) {
        std::cerr << "vardek: cannot open the window: no display (" << *noDisplay
                  << "); use --render OUT.wav --seconds S to render the sound without a window.\n";
        return 1;
    }
    HandPixelsToTheXServerOverTheConnection();
    CVardekApp app(argc, argv);
    app.InitInstance(image, setup, guest, given, std::move(terminal));
    const int status = app.exec();
    if (const std::string summary = GlitchSummary(MissedHandOffs()); !summary.empty()) std::cerr << summary << "\n";
    return status;
}

}  // namespace vardek
