/*
 * Builds the main window around one running machine and carries an image change through all its
 * panes. The constructor works in a fixed order: actions, the view that starts the machine, the
 * debug session attached to it, the menus, then the bars and docks that hang on those menus. A new
 * image goes from the image commands through OpenImage, which picks the setup, to StartImage,
 * which checks it, starts it and tells each dock. Setup and breakpoints are recalled by the
 * image's source and stored when another image replaces it or the window closes.
 */
#include "host/gui/main_frame.h"

#include <algorithm>
#include <iostream>

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStringList>
#include <QToolBar>

#include "host/gui/artwork.h"
#include "host/gui/bell_keys.h"
#include "host/gui/debug_ui.h"
#include "host/gui/elided_label.h"
#include "host/gui/emulator_view.h"
#include "host/gui/image_commands.h"
#include "host/gui/image_sessions.h"
#include "host/run/live_debug_session.h"
#include "host/gui/lock_panes.h"
#include "core/instruction_counts.h"
#include "host/gui/logic_dock.h"
#include "core/machine.h"
#include "host/gui/machine_menu.h"
#include "host/gui/memory_map_dock.h"
#include "host/gui/profile_dock.h"
#include "host/gui/pin_docks.h"
#include "host/gui/serial_dock.h"
#include "host/run/machine_run.h"
#include "host/run/serial_pty.h"
#include "host/run/run_loop.h"
#include "host/gui/power_status_pane.h"
#include "host/gui/sound_status_pane.h"
#include "host/gui/string_table.h"

namespace vardek {

namespace {

// What the host has to say about the image and the sound output, shown
// beside the idle text; a status tip covers both while it is shown.
QString HostMessages(const QString& imageMessage) {
    // With an image message and no sound device the pane reads "<image message>; <sound message>";
    // with neither it is empty. The sound output is asked each time the text is built.
    QStringList messages;
    if (!imageMessage.isEmpty()) messages << imageMessage;
    if (AudioIsSilent()) messages << QString::fromUtf8(text::noSoundDevice);
    return messages.join(QStringLiteral("; "));
}

// The machine `image` ran on last, unless it no longer fits there (it
// grew, say), and the bell button it had there.
MachineSetup WithSession(MachineSetup setup, const FirmwareImage& image,
                         const std::optional<image_sessions::Session>& session, GivenSetup given = {}) {
    // Without a session the setup passes unchanged. A field marked in `given` keeps the setup's
    // value over the remembered one; the default marks none.
    if (!session) return setup;
    // The model is settled first, because the button below depends on the model that results and
    // not on the remembered one.
    if (!given.model && ImageRefusal(image.bytes.size(), session->model).empty()) setup.model = session->model;
    if (!given.crystal) setup.crystalHz = session->crystalHz;
    // A session on the part with its button on RST, opened with the designed machine given, yields
    // false here: the setup's own button stays, as there is no reset pin to hold.
    const bool resetPinThere = setup.model == MachineModel::At89c2051 || session->button != BellPin::Rst;
    if (!given.button && resetPinThere) setup.button = session->button;
    return setup;
}

// A breakpoint whose line has gone from the debug file is said, not kept.
void RestoreBreakpoints(LiveDebugSession& session, const FirmwareImage& image,
                        const std::optional<image_sessions::Session>& remembered) {
    if (!remembered) return;
    for (const std::string& refusal : image_sessions::RestoreBreakpoints(session.debugger(), *remembered)) {
        std::cerr << "vardek: a breakpoint of " << image.source.string() << "'s last session is not set again: "
                  << refusal << "\n";
    }
    session.NoteEdit();
}

}  // namespace

CMainFrame::CMainFrame(MachineRun& run, const FirmwareImage& image, const MachineSetup& setup, GivenSetup given)
    : machineRun(run) {
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(QString::fromUtf8(text::appName));
    setWindowIcon(ApplicationIcon());
    CreateActions();
    // The callback only works once the constructor is done: OpenImage needs the session and the
    // machine menu, which do not exist yet. It returns the refusal's text, empty when the image
    // was started.
    imageCommands =
        new ImageCommands(*this, image, [this](const FirmwareImage& other) { return OpenImage(other); });
    const std::optional<image_sessions::Session> remembered = image_sessions::Recall(image.source);

    // The emulator exists before the bars do and before anything is shown.
    // The view's creation starts the machine; the debugger attaches to it.
    emulatorView = new CEmulatorView(run, image, WithSession(setup, image, remembered, given), this);
    // Has to precede CreateMenus, which hands the session to the machine menu, and
    // RestoreBreakpoints, which sets them in its debugger.
    session = std::make_unique<LiveDebugSession>(run, image);
    RestoreBreakpoints(*session, image, remembered);
    // Before the bars and docks: the status bar connects to the machine menu, and the docks are
    // given the view menu.
    CreateMenus();
    setCentralWidget(emulatorView);
    setFocusProxy(emulatorView);
    emulatorView->setFocus();
    new BellKeys(*this, run.button());

    CreateToolBar();
    CreateStatusBar();
    serial = AddPinDocks(*this, *viewMenu, run);
    if (const SerialPty* terminal = run.terminal()) serial->ShowPseudoTerminal(QString::fromStdString(terminal->name()));
    memoryMapDock = new MemoryMapDock(*this, *viewMenu);
    profileDock = new ProfileDock(*this, *viewMenu, session->debugger());
    logicDock = new LogicDock(*this, *viewMenu, run);
    debugger = new DebugUi(*this, *emulatorView, *session);
    // A stop may come in the middle of a slice the monitor never sees.
    connect(debugger, &DebugUi::stopShown, serial, &SerialDock::PollAtOnce);
    // The logic dock's history restarts on a debugger reset, on a new setup and, from StartImage,
    // on a new image. A moved bell button only renames pins.
    connect(debugger, &DebugUi::machineReset, logicDock, &LogicDock::MachineStarted);
    connect(machineMenu, &MachineMenu::setupChanged, logicDock, &LogicDock::MachineStarted);
    connect(machineMenu, &MachineMenu::bellPinChanged, logicDock, &LogicDock::NamePins);
    // Called by hand for the first image, since setupChanged tells only of later changes. The
    // connection below asks the session for its image when the signal comes, as another may have
    // replaced `image` by then.
    memoryMapDock->ImageStarted(image, run.setup().model);
    connect(machineMenu, &MachineMenu::setupChanged, memoryMapDock,
            [this] { memoryMapDock->ImageStarted(session->debugger().Image(), machineRun.setup().model); });
    // Last, because the width comes from the status bar's size hint with its panes in place.
    resize(FirstSize());
}

// The session is still alive in the destructor's body, and the run, held by reference, must be
// too.
CMainFrame::~CMainFrame() { RememberSession(); }

void CMainFrame::RememberSession() const {
    image_sessions::Remember(session->debugger().Image().source, session->debugger(), machineRun.setup());
}

std::string CMainFrame::OpenImage(const FirmwareImage& image) {
    // The same file loaded again keeps the running setup; its remembered session is not consulted.
    if (image.source == session->debugger().Image().source) return StartImage(image, machineRun.setup());
    const std::optional<image_sessions::Session> remembered = image_sessions::Recall(image.source);
    // No GivenSetup is passed, so the remembered model, if the image fits it, crystal and button
    // win over the running ones. An image with no session takes over the present machine as it is.
    std::string refusal = StartImage(image, WithSession(machineRun.setup(), image, remembered));
    // The breakpoints wait until the debugger holds the new image. After a refusal the old image
    // runs on and its breakpoints are left alone.
    if (refusal.empty()) RestoreBreakpoints(*session, image, remembered);
    return refusal;
}

// The image that ran is remembered as it was left when another replaces it.
std::string CMainFrame::StartImage(const FirmwareImage& image, const MachineSetup& setup) {
    // Checked before anything is changed, so a refusal leaves session, docks and menu as they
    // were.
    if (std::string refusal = ImageRefusal(image.bytes.size(), setup.model); !refusal.empty()) return refusal;
    // Before Start, as RememberSession reads the source and breakpoints from the debugger, which
    // holds the new image afterwards.
    if (image.source != session->debugger().Image().source) RememberSession();
    session->Start(image, setup);
    if (Counting()) StartCounting();  // the counts of the docks and the marks are the new image's
    imageCommands->Started(image);
    if (memoryMapDock != nullptr) memoryMapDock->ImageStarted(image, setup.model);
    if (profileDock != nullptr) profileDock->ImageStarted();
    if (logicDock != nullptr) logicDock->MachineStarted();
    // Its setupChanged refreshes the machine and power panes, and reaches the memory map and logic
    // docks a second time, so their start calls must bear repeating.
    machineMenu->ShowRunningSetup();
    return {};
}

// Wide enough that the image and sound messages show whole, as far as the
// screen has room; a tenth is left for the window manager's frame.
QSize CMainFrame::FirstSize() const {
    // A hint of 700 asks for 748 pixels and one of 400 for the minimum of 560; where the screen
    // offers 600, the bound cuts that to 540.
    const QSize wanted(std::max(560, statusBar()->sizeHint().width() + 48), 360);
    return wanted.boundedTo(screen()->availableGeometry().size() * 0.9);
}

QAction* CMainFrame::AddCommand(const QString& text, const char* promptAndTip) {
    auto* action = new QAction(text, this);
    ApplyCommandText(*action, promptAndTip);
    addAction(action);  // its shortcuts work wherever the frame has focus
    return action;
}

// Edit and pane commands have no handler: they stay disabled, and their
// accelerators reach nothing.
void CMainFrame::CreateActions() {
    exitAction = AddCommand(QStringLiteral("E&xit"), text::exitCommand);
    connect(exitAction, &QAction::triggered, this, &QWidget::close);

    // The part after the tab is only the key the menu shows. The keys themselves come from
    // setShortcuts, which gives two for one command.
    undoAction = AddCommand(QStringLiteral("&Undo\tCtrl+Z"), text::undoCommand);
    undoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)});
    cutAction = AddCommand(QStringLiteral("Cu&t\tCtrl+X"), text::cutCommand);
    cutAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)});
    cutAction->setIcon(CutIcon());
    copyAction = AddCommand(QStringLiteral("&Copy\tCtrl+C"), text::copyCommand);
    copyAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    copyAction->setIcon(CopyIcon());
    pasteAction = AddCommand(QStringLiteral("&Paste\tCtrl+V"), text::pasteCommand);
    pasteAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)});
    pasteAction->setIcon(PasteIcon());
    // Made without AddCommand, so it has no prompt text and is not added to the frame; only the
    // tool bar shows it.
    printAction = new QAction(PrintIcon(), QStringLiteral("Print"), this);
    // F6 belongs to the debugger's Pause.
    nextPaneAction = AddCommand(QStringLiteral("Next Pane"), text::nextPaneCommand);
    prevPaneAction = AddCommand(QStringLiteral("Previous Pane"), text::prevPaneCommand);
    prevPaneAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
    for (QAction* unhandled :
         {undoAction, cutAction, copyAction, pasteAction, printAction, nextPaneAction, prevPaneAction}) {
        unhandled->setEnabled(false);
    }

    toolbarAction = AddCommand(QStringLiteral("&Toolbar"), text::toolbarCommand);
    toolbarAction->setCheckable(true);
    // Checked before the bars are connected to `toggled`, so this start value triggers nothing;
    // the bars begin visible to match.
    toolbarAction->setChecked(true);
    statusBarAction = AddCommand(QStringLiteral("&Status Bar"), text::statusBarCommand);
    statusBarAction->setCheckable(true);
    statusBarAction->setChecked(true);

    aboutAction = AddCommand(QStringLiteral("&About Vardek..."), text::aboutCommand);
    aboutAction->setIcon(AboutIcon());
    connect(aboutAction, &QAction::triggered, this, &CMainFrame::aboutRequested);
}

void CMainFrame::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(imageCommands->openAction());
    file->addMenu(imageCommands->recentMenu());
    file->addSeparator();
    file->addAction(exitAction);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addAction(undoAction);
    edit->addSeparator();
    edit->addActions({cutAction, copyAction, pasteAction});

    viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    viewMenu->addActions({toolbarAction, statusBarAction});
    viewMenu->addSeparator();
    viewMenu->addAction(imageCommands->followAction());
    // MachineMenu makes itself a child of the QMenu it fills, so the menu bar's menus take it with
    // them.
    machineMenu = new MachineMenu(*menuBar()->addMenu(QStringLiteral("&Machine")), machineRun, *session, *this);
    menuBar()->addMenu(QStringLiteral("&Help"))->addAction(aboutAction);
}

void CMainFrame::CreateToolBar() {
    toolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setIconSize(QSize(toolbarImageWidth, toolbarImageHeight));
    toolBar->setMovable(true);
    toolBar->setFloatable(true);
    toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    // These are the Edit menu's own actions, so enabling one there enables its button here.
    toolBar->addActions({cutAction, copyAction, pasteAction});
    toolBar->addSeparator();
    toolBar->addAction(printAction);
    toolBar->addSeparator();
    toolBar->addAction(aboutAction);
    addToolBar(Qt::TopToolBarArea, toolBar);

    // The two connections do not chase each other, as setChecked emits `toggled` only on a change.
    // The one below asks isHidden() and not the signal's flag: a bar that is out of sight only
    // because the frame is minimised is not hidden, and keeps its check.
    connect(toolbarAction, &QAction::toggled, toolBar, &QWidget::setVisible);
    // A floating toolbar can also be closed by its own button.
    connect(toolBar, &QToolBar::visibilityChanged, toolbarAction,
            [this] { toolbarAction->setChecked(!toolBar->isHidden()); });
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->addWidget(new QLabel(QString::fromUtf8(text::idleMessage)));
    // The message so far is fetched here, since messageChanged reports only later ones.
    messagePane = new ElidedLabel(HostMessages(imageCommands->message()));
    messagePane->setObjectName(QStringLiteral("messagePane"));
    // The stretch of 1 gives this pane the spare width, and it elides its text when there is too
    // little.
    bar->addWidget(messagePane, 1);
    connect(imageCommands, &ImageCommands::messageChanged, this, &CMainFrame::ShowImageMessage);
    auto* machinePane = new MachinePane(machineRun);
    bar->addWidget(machinePane);
    connect(machineMenu, &MachineMenu::setupChanged, machinePane, &MachinePane::Refresh);
    auto* powerPane = new PowerStatusPane(machineRun, bar);
    bar->addWidget(powerPane);
    connect(machineMenu, &MachineMenu::setupChanged, powerPane, &PowerStatusPane::Refresh);
    bar->addWidget(new SoundStatusPane);
    new LockPanes(*bar, *emulatorView);
    connect(statusBarAction, &QAction::toggled, bar, &QWidget::setVisible);
}

// `text` replaces the image's part only; the sound part is worked out anew.
void CMainFrame::ShowImageMessage(const QString& text) { messagePane->SetWholeText(HostMessages(text)); }

}  // namespace vardek
