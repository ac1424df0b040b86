#include "host/gui/layout_switch.h"

#include <QAction>
#include <QActionGroup>
#include <QDockWidget>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMainWindow>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <algorithm>

#include "host/gui/emulator_view.h"
#include "host/gui/string_table.h"

namespace vardek {

namespace {

// The source view shows this many columns of C whole, beside a margin of
// line numbers and breakpoint marks.
constexpr int sourceColumns = 80;
constexpr int sourceMarginColumns = 8;
// The memory dock shows a row of 16 bytes whole: the address, the bytes
// and their characters.
constexpr int memoryRowColumns = 6 + 16 * 4 + 16;
// The docks of values show PSW with its flags and a local's name, type,
// place and value whole.
constexpr int valuesColumns = 64;

int FixedAdvance(int columns) {
    return QFontMetrics(QFontDatabase::systemFont(QFontDatabase::FixedFont)).horizontalAdvance(QString(columns, u'0'));
}

}  // namespace

// Moving the view between the middle and its dock, or hiding its dock,
// takes the keyboard from it: the bell keeps it.
template <typename Change>
void LayoutSwitch::KeepingTheKeyboard(Change change) {
    const bool hadKeyboard = view_.hasFocus();
    change();
    if (hadKeyboard) view_.setFocus();
}

LayoutSwitch::LayoutSwitch(QMainWindow& frame, CEmulatorView& view, const DebugDocks& docks)
    : QObject(&frame),
      frame_(frame),
      view_(view),
      docks_(docks),
      codeTabs_(new QTabWidget),
      registerDisplayDock_(new QDockWidget(QStringLiteral("Register Display"), &frame)) {
    codeTabs_->setObjectName(QStringLiteral("codeTabs"));
    codeTabs_->setDocumentMode(true);
    codeTabs_->setParent(&frame);
    codeTabs_->hide();
    registerDisplayDock_->setObjectName(QStringLiteral("registerDisplayDock"));
    registerDisplayDock_->toggleViewAction()->setStatusTip(QStringLiteral("Show or hide the Register Display window"));
    registerDisplayDock_->toggleViewAction()->setVisible(false);
    frame.addDockWidget(Qt::RightDockWidgetArea, registerDisplayDock_);
    registerDisplayDock_->hide();
    CreateActions();
    startUpState_ = frame.saveState();
}

void LayoutSwitch::CreateActions() {
    choices_ = new QActionGroup(this);
    emulatorAction_ = new QAction(QStringLiteral("&Emulator Layout"), this);
    ApplyCommandText(*emulatorAction_, text::emulatorLayoutCommand);
    debuggingAction_ = new QAction(QStringLiteral("De&bugging Layout"), this);
    ApplyCommandText(*debuggingAction_, text::debuggingLayoutCommand);
    for (QAction* choice : {emulatorAction_, debuggingAction_}) {
        choice->setCheckable(true);
        choices_->addAction(choice);
    }
    emulatorAction_->setChecked(true);
    resetAction_ = new QAction(QStringLiteral("&Reset Layout"), this);
    ApplyCommandText(*resetAction_, text::resetLayoutCommand);
    connect(emulatorAction_, &QAction::triggered, this, [this] {
        Use(Layout::Emulator);
        emit chosen();
    });
    connect(debuggingAction_, &QAction::triggered, this, [this] {
        Use(Layout::Debugging);
        emit chosen();
    });
    connect(resetAction_, &QAction::triggered, this, [this] {
        Reset();
        emit chosen();
    });
}

void LayoutSwitch::AddMenuItems(QMenu& viewMenu) {
    viewMenu.addAction(registerDisplayDock_->toggleViewAction());
    viewMenu.addSeparator();
    viewMenu.addActions({emulatorAction_, debuggingAction_, resetAction_});
}

QString LayoutSwitch::Name(Layout layout) {
    return layout == Layout::Debugging ? QStringLiteral("debugging") : QStringLiteral("emulator");
}

Layout LayoutSwitch::Named(const QString& name) {
    return name == QStringLiteral("debugging") ? Layout::Debugging : Layout::Emulator;
}

bool LayoutSwitch::InUse() const {
    const std::array<QDockWidget*, 8> docks = DebugDockList();
    return current_ == Layout::Debugging ||
           std::any_of(docks.begin(), docks.end(), [](const QDockWidget* dock) { return !dock->isHidden(); });
}

std::array<QDockWidget*, 8> LayoutSwitch::DebugDockList() const {
    return {docks_.disassembly, docks_.source, docks_.registers, docks_.watch,
            docks_.callStack,   docks_.locals, docks_.memory,    docks_.breakpoints};
}

// Each layout keeps its docks as the user left them: coming back to one
// puts them back so, and the first time it is arranged as it first is. The
// start-up window, before any debug dock shows, is not kept.
void LayoutSwitch::Use(Layout layout) {
    if (layout == current_) return;
    KeepingTheKeyboard([&] { Switch(layout); });
}

void LayoutSwitch::Switch(Layout layout) {
    if (InUse()) keptStates_[current_] = frame_.saveState();
    if (layout == Layout::Debugging) {
        UseDebuggingLayout();
    } else {
        UseEmulatorLayout();
    }
    current_ = layout;
    (layout == Layout::Debugging ? debuggingAction_ : emulatorAction_)->setChecked(true);
    if (const auto kept = keptStates_.find(layout); kept != keptStates_.end()) {
        frame_.restoreState(kept->second);
    } else {
        Arrange();
    }
}


// The panes leave their docks for the tabs, the view the middle for its
// dock; the docks left empty stay hidden and out of the View menu.
void LayoutSwitch::UseDebuggingLayout() {
    QWidget* disassembly = docks_.disassembly->widget();
    QWidget* source = docks_.source->widget();
    frame_.takeCentralWidget();
    registerDisplayDock_->setWidget(&view_);
    codeTabs_->addTab(source, docks_.source->windowTitle());
    codeTabs_->addTab(disassembly, docks_.disassembly->windowTitle());
    frame_.setCentralWidget(codeTabs_);
    codeTabs_->show();
    ShowCodeDocksInTheMenu(false);
}

void LayoutSwitch::UseEmulatorLayout() {
    QWidget* source = codeTabs_->widget(0);
    QWidget* disassembly = codeTabs_->widget(1);
    frame_.takeCentralWidget();
    codeTabs_->clear();
    codeTabs_->setParent(&frame_);
    codeTabs_->hide();
    docks_.source->setWidget(source);
    docks_.disassembly->setWidget(disassembly);
    frame_.setCentralWidget(&view_);
    registerDisplayDock_->setWidget(nullptr);
    registerDisplayDock_->hide();
    ShowCodeDocksInTheMenu(true);
}

void LayoutSwitch::ShowCodeDocksInTheMenu(bool shown) {
    docks_.source->toggleViewAction()->setVisible(shown);
    docks_.disassembly->toggleViewAction()->setVisible(shown);
    registerDisplayDock_->toggleViewAction()->setVisible(!shown);
    if (!shown) {
        docks_.source->hide();
        docks_.disassembly->hide();
    }
}

void LayoutSwitch::Reset() {
    KeepingTheKeyboard([this] {
        frame_.restoreState(startUpState_);
        Arrange();
    });
}

void LayoutSwitch::Arrange() {
    if (current_ == Layout::Debugging) {
        ArrangeDebuggingLayout();
    } else {
        ArrangeEmulatorLayout();
    }
}

// The code views to the left of the register display, the docks of
// values to its right, memory and breakpoints below: the debug docks
// before the layouts came.
void LayoutSwitch::ArrangeEmulatorLayout() {
    frame_.addDockWidget(Qt::LeftDockWidgetArea, docks_.disassembly);
    frame_.addDockWidget(Qt::LeftDockWidgetArea, docks_.source);
    frame_.tabifyDockWidget(docks_.disassembly, docks_.source);
    for (QDockWidget* dock : {docks_.registers, docks_.watch, docks_.callStack, docks_.locals})
        frame_.addDockWidget(Qt::RightDockWidgetArea, dock);
    for (QDockWidget* dock : {docks_.memory, docks_.breakpoints}) frame_.addDockWidget(Qt::BottomDockWidgetArea, dock);
    for (QDockWidget* dock : DebugDockList()) dock->show();
    docks_.disassembly->raise();
    // Room for a listing line and a line of C beside the register display.
    frame_.resizeDocks({docks_.disassembly}, {FixedAdvance(46)}, Qt::Horizontal);
}

// The source as wide as its columns ask, the rest of the width to the
// right column: the register display on top, then the registers, the
// locals (with the watch behind them) and the call stack. Memory and the
// breakpoints share the bottom.
void LayoutSwitch::ArrangeDebuggingLayout() {
    frame_.addDockWidget(Qt::RightDockWidgetArea, registerDisplayDock_);
    frame_.splitDockWidget(registerDisplayDock_, docks_.registers, Qt::Vertical);
    frame_.splitDockWidget(docks_.registers, docks_.locals, Qt::Vertical);
    frame_.tabifyDockWidget(docks_.locals, docks_.watch);
    frame_.splitDockWidget(docks_.locals, docks_.callStack, Qt::Vertical);
    frame_.addDockWidget(Qt::BottomDockWidgetArea, docks_.memory);
    frame_.splitDockWidget(docks_.memory, docks_.breakpoints, Qt::Horizontal);
    for (QDockWidget* dock : {registerDisplayDock_, docks_.registers, docks_.locals, docks_.watch, docks_.callStack,
                              docks_.memory, docks_.breakpoints})
        dock->show();
    docks_.locals->raise();
    codeTabs_->setCurrentIndex(0);

    // A wider window widens the source more than the docks of values.
    const int valuesWidth = std::max(frame_.width() / 3, FixedAdvance(valuesColumns));
    const int rightWidth = std::max(std::min(frame_.width() - SourceWidth(), valuesWidth),
                                    registerDisplayDock_->minimumSizeHint().width());
    frame_.resizeDocks({registerDisplayDock_}, {rightWidth}, Qt::Horizontal);
    const int displayHeight = view_.sizeHint().height() + registerDisplayDock_->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const int rest = std::max(frame_.height() - displayHeight, 0);
    frame_.resizeDocks({registerDisplayDock_, docks_.registers, docks_.locals, docks_.callStack},
                       {displayHeight, rest * 2 / 5, rest * 2 / 5, rest / 5}, Qt::Vertical);
    frame_.resizeDocks({docks_.memory}, {frame_.height() / 4}, Qt::Vertical);
    frame_.resizeDocks({docks_.memory}, {FixedAdvance(memoryRowColumns)}, Qt::Horizontal);
}

int LayoutSwitch::SourceWidth() const {
    const int scrollBar = frame_.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return FixedAdvance(sourceColumns + sourceMarginColumns) + scrollBar + 16;
}

}  // namespace vardek
