// The two arrangements of the window once the debugger is in use. In the
// emulator layout the register display fills the middle, as at start-up,
// and the debug docks stand around it. In the debugging layout the source
// and the disassembly share the middle as tabs and the register display
// becomes a small dock of its own. The View menu switches between them and
// puts the present one back as it first was.
#pragma once

#include <QObject>
#include <QByteArray>
#include <QString>
#include <array>
#include <map>

class QAction;
class QActionGroup;
class QDockWidget;
class QMainWindow;
class QMenu;
class QTabWidget;
class QWidget;

namespace vardek {

class CEmulatorView;

enum class Layout { Emulator, Debugging };

// The debug docks by what they hold; the two code docks' panes move into
// the middle in the debugging layout.
struct DebugDocks {
    QDockWidget* disassembly = nullptr;
    QDockWidget* source = nullptr;
    QDockWidget* registers = nullptr;
    QDockWidget* watch = nullptr;
    QDockWidget* callStack = nullptr;
    QDockWidget* locals = nullptr;
    QDockWidget* memory = nullptr;
    QDockWidget* breakpoints = nullptr;
};

class LayoutSwitch : public QObject {
    Q_OBJECT
public:
    // Takes the docks as the frame has them now, all hidden: that is the
    // start-up window Reset Layout goes back to before it arranges them.
    LayoutSwitch(QMainWindow& frame, CEmulatorView& view, const DebugDocks& docks);

    // View > Emulator Layout, Debugging Layout and Reset Layout.
    void AddMenuItems(QMenu& viewMenu);

    Layout current() const { return current_; }
    // The debugging layout, or a debug dock shown: the user has debugged
    // in this window (or in the run its settings came from).
    bool InUse() const;
    // Moves the code views and the register display; the docks keep their
    // places until Arrange.
    void Use(Layout layout);
    // The present layout as it first is: every debug dock shown in its
    // place at its first size.
    void Arrange();
    // Arrange, with the other docks and the toolbars as at start-up.
    void Reset();

    // As the settings name them.
    static QString Name(Layout layout);
    static Layout Named(const QString& name);

    QTabWidget& codeTabs() { return *codeTabs_; }
    QDockWidget& registerDisplayDock() { return *registerDisplayDock_; }
    QAction* emulatorAction() const { return emulatorAction_; }
    QAction* debuggingAction() const { return debuggingAction_; }
    QAction* resetAction() const { return resetAction_; }

signals:
    // The user chose a layout from the menu: the debugger is in use.
    void chosen();

private:
    void CreateActions();
    void Switch(Layout layout);
    template <typename Change>
    void KeepingTheKeyboard(Change change);
    void UseEmulatorLayout();
    void UseDebuggingLayout();
    void ArrangeEmulatorLayout();
    void ArrangeDebuggingLayout();
    void ShowCodeDocksInTheMenu(bool shown);
    int SourceWidth() const;
    std::array<QDockWidget*, 8> DebugDockList() const;

    QMainWindow& frame_;
    CEmulatorView& view_;
    DebugDocks docks_;
    QTabWidget* codeTabs_;
    QDockWidget* registerDisplayDock_;
    QByteArray startUpState_;
    std::map<Layout, QByteArray> keptStates_;  // each layout's docks as last left
    Layout current_ = Layout::Emulator;
    QActionGroup* choices_ = nullptr;
    QAction* emulatorAction_ = nullptr;
    QAction* debuggingAction_ = nullptr;
    QAction* resetAction_ = nullptr;
};

}  // namespace vardek
