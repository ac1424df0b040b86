// The contents of the debug docks: each shows part of the machine or the
// debugger through the live session and refreshes on demand.
#pragma once

#include <QRgb>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/debugger/debug_info.h"
#include "host/gui/memory_model.h"
#include "host/gui/source_editor.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTableView;
class QTableWidget;
class QTableWidgetItem;

namespace vardek {

class LiveDebugSession;
struct Breakpoint;

// What the status bar says of a breakpoint or watch just set.
QString AddedText(const Breakpoint& breakpoint);

// What a pane can say in the status bar: a refused edit, say.
class DebugPane : public QWidget {
    Q_OBJECT
public:
    explicit DebugPane(LiveDebugSession& session, QWidget* parent = nullptr) : QWidget(parent), session_(session) {}
    // The session has just stopped (or stepped), whether the pane is in sight
    // or not: changes are measured from here on.
    virtual void NoteStop() {}
    // Shows what changed since the pane last showed it, and nothing else.
    // `stopped`: a stop came since then.
    virtual void Refresh(bool stopped) = 0;

signals:
    void message(const QString& text);
    // The pane changed the machine or the breakpoints: the others must refresh.
    void changed();

protected:
    LiveDebugSession& session_;
};

// Instructions around the pc, the current one marked, breakpoints marked,
// function labels from the debug file; with coverage shown, each
// instruction marked run or not run, its counts on hover.
class DisassemblyPane : public DebugPane {
    Q_OBJECT
public:
    static constexpr int linesBefore = 10;
    static constexpr int linesAfter = 30;
    explicit DisassemblyPane(LiveDebugSession& session, QWidget* parent = nullptr);
    void NoteStop() override { stopUnseen_ = true; }
    void Refresh(bool stopped) override;
    // The selected instruction's address, else (none selected since the
    // last stop) the pc.
    std::uint16_t SelectedAddress() const;
    // The marks of what ran, from the instruction counts, or none.
    void ShowCoverage(bool shown);
    QListWidget& list() { return *list_; }

private:
    struct Line;
    std::vector<Line> ListedLines() const;
    void ShowLines(const std::vector<Line>& lines);

    QListWidget* list_;
    bool stopUnseen_ = false;  // the list's selection is from before the last stop
    bool coverage_ = false;
};

// One row a register; values changed since the previous stop highlighted;
// values editable while paused.
class RegistersPane : public DebugPane {
    Q_OBJECT
public:
    explicit RegistersPane(LiveDebugSession& session, QWidget* parent = nullptr);
    void NoteStop() override;
    void Refresh(bool stopped) override;
    QTableWidget& table() { return *table_; }

private:
    void Edited(QTableWidgetItem* item);
    bool WriteRegister(const std::string& name, const QString& typed);

    QTableWidget* table_;
    std::map<std::string, std::string> atPreviousStop_;
    std::map<std::string, std::string> atLastStop_;
    bool filling_ = false;
};

class MemoryPane : public DebugPane {
    Q_OBJECT
public:
    explicit MemoryPane(LiveDebugSession& session, QWidget* parent = nullptr);
    void NoteStop() override;
    void Refresh(bool stopped) override;
    MemoryModel& model() { return *model_; }
    QComboBox& spaces() { return *spaces_; }
    QTableView& view() { return *view_; }

private:
    MemoryModel* model_;
    QComboBox* spaces_;
    QTableView* view_;
};

// The C source of the chosen frame's file (or the one chosen from every C
// file of the debug file), with line numbers and a breakpoint margin; the
// frame's line and the lines with breakpoints marked, and with coverage
// shown, the lines with code marked run or not run in the margin.
class SourcePane : public DebugPane {
    Q_OBJECT
public:
    explicit SourcePane(LiveDebugSession& session, QWidget* parent = nullptr);
    void NoteStop() override { frame_ = 0; }
    void Refresh(bool stopped) override;
    // Another debug file (or none): the chooser lists its files afresh.
    void Reload();
    // The frame of the call stack whose line is shown, 0 the innermost.
    void ChooseFrame(int frame);
    // The file shown (as the debug file names it) and the cursor's line.
    std::optional<std::pair<std::string, unsigned>> CursorLine() const;
    // A source breakpoint on the shown file's line is deleted, else one is
    // added there; the message says which.
    void ToggleBreakpoint(unsigned line);
    void ShowFile(const QString& file);
    // The marks of what ran, from the instruction counts, or none.
    void ShowCoverage(bool shown);
    SourceEditor& text() { return *text_; }
    QComboBox& files() { return *files_; }

private:
    std::optional<debug_info::SourceLocation> FrameLine() const;
    void GoToLine(unsigned line);
    void SetText(const QString& text);
    void MarkLines();
    void MarkRuns();

    QComboBox* files_;
    SourceEditor* text_;
    QString shownFile_;
    bool sourceShown_ = false;  // the text is shownFile_'s, not a word of why it is not
    bool coverage_ = false;
    std::size_t frame_ = 0;
    // The lines marked in the text as it stands, each with its colour.
    std::optional<std::vector<std::pair<unsigned, QRgb>>> markedLines_;
};

// The globals from the debug file with their values.
class WatchPane : public DebugPane {
    Q_OBJECT
public:
    explicit WatchPane(LiveDebugSession& session, QWidget* parent = nullptr);
    void Refresh(bool stopped) override;
    QTableWidget& table() { return *table_; }

private:
    QTableWidget* table_;
};

// The call stack, innermost first: function, C line and pc of each frame.
// Choosing a row chooses the frame the Locals show.
class CallStackPane : public DebugPane {
    Q_OBJECT
public:
    explicit CallStackPane(LiveDebugSession& session, QWidget* parent = nullptr);
    void Refresh(bool stopped) override;
    QTableWidget& table() { return *table_; }

signals:
    void frameChosen(int frame);

private:
    QTableWidget* table_;
};

// The C locals of the chosen frame: name, type, place and value; a
// register-held value may be stale, as its tooltip says.
class LocalsPane : public DebugPane {
    Q_OBJECT
public:
    explicit LocalsPane(LiveDebugSession& session, QWidget* parent = nullptr);
    void NoteStop() override { frame_ = 0; }
    void Refresh(bool stopped) override;
    void ChooseFrame(int frame);
    QTableWidget& table() { return *table_; }

private:
    QTableWidget* table_;
    std::size_t frame_ = 0;
};

// Every breakpoint with its enabled box, and a line to add code, source and
// data breakpoints by address, FILE.c:LINE or SFR name.
class BreakpointsPane : public DebugPane {
    Q_OBJECT
public:
    explicit BreakpointsPane(LiveDebugSession& session, QWidget* parent = nullptr);
    void Refresh(bool stopped) override;
    QTableWidget& table() { return *table_; }
    QLineEdit& where() { return *where_; }
    // "break WHERE" or "watch WHERE" from the line; false when refused.
    bool Add(bool watch);
    void DeleteSelected();

private:
    void Toggled(QTableWidgetItem* item);

    QTableWidget* table_;
    QLineEdit* where_;
    bool filling_ = false;
};

}  // namespace vardek
