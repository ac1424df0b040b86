#include "host/gui/debug_panes.h"

#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "host/files/bounded_file.h"
#include "host/debugger/call_stack.h"
#include "host/debugger/coverage_file.h"
#include "core/instruction_counts.h"
#include "host/gui/coverage_marks.h"
#include "core/disassembler.h"
#include "host/text/count_text.h"
#include "host/text/hex_text.h"
#include "host/run/live_debug_session.h"
#include "host/gui/table_cells.h"
#include "core/machine_state.h"
#include "host/debugger/registers.h"
#include "host/debugger/variables.h"

namespace vardek {

namespace {

// C sources larger than this are not shown.
constexpr std::size_t maxSourceBytes = 8u << 20;

const QColor currentLineColour(255, 240, 140);
const QColor breakpointColour(255, 200, 200);

// A code address with an enabled or disabled breakpoint.
bool HasBreakpointAt(const Debugger& debugger, std::uint16_t address) {
    for (const Breakpoint& b : debugger.Breakpoints()) {
        if (b.kind == Breakpoint::Kind::Watch) continue;
        if (std::find(b.addresses.begin(), b.addresses.end(), address) != b.addresses.end()) return true;
    }
    return false;
}

// The first address to list from so that the instructions decoded from it
// land on `pc`, about `lines` instructions before it.
std::uint16_t StartBefore(std::uint16_t pc, int lines) {
    const ProgramMemory code(machine.code);
    for (int back = 3 * lines; back > 0; --back) {
        if (back > pc) continue;
        std::uint16_t address = static_cast<std::uint16_t>(pc - back);
        std::vector<std::uint16_t> starts;
        while (address < pc) {
            starts.push_back(address);
            address = static_cast<std::uint16_t>(address + Disassemble(code, address).length);
        }
        if (address != pc) continue;
        const std::size_t keep = std::min<std::size_t>(starts.size(), static_cast<std::size_t>(lines));
        return starts[starts.size() - keep];
    }
    return pc;
}

}  // namespace

QString AddedText(const Breakpoint& breakpoint) {
    const QString number = QString::number(breakpoint.number);
    if (breakpoint.kind == Breakpoint::Kind::Watch) {
        QString where = QString::fromStdString(HexText(breakpoint.dataAddress, 2));
        if (const auto name = SfrName(breakpoint.dataAddress))
            where += u' ' + QString::fromUtf8(name->data(), name->size());
        return QStringLiteral("Watch %1 set on %2.").arg(number, where);
    }
    QStringList addresses;
    for (std::uint16_t address : breakpoint.addresses) addresses << QString::fromStdString(HexText(address, 4));
    if (breakpoint.kind == Breakpoint::Kind::Code)
        return QStringLiteral("Breakpoint %1 set at %2.").arg(number, addresses.join(u' '));
    const QString line = QString::fromStdString(breakpoint.file) + u':' +
                         QString::number(breakpoint.line != 0 ? breakpoint.line : breakpoint.requestedLine);
    if (addresses.isEmpty())
        return QStringLiteral("Breakpoint %1 set at %2, pending: no code there yet.").arg(number, line);
    return QStringLiteral("Breakpoint %1 set at %2 (%3).").arg(number, line, addresses.join(u' '));
}

// ---------------------------------------------------------------- disassembly

namespace {

enum class RunMark { None, Ran, NotRun, Blank };  // Blank: a label's room beside marked instructions
constexpr int runMarkRole = Qt::UserRole + 1;

// A bar as high as a line, in the colour of the mark.
QIcon RunMarkIcon(RunMark mark, int height) {
    if (mark == RunMark::None) return {};
    QPixmap bar(4, height);
    bar.fill(mark == RunMark::Ran      ? coverage_marks::ranColour
             : mark == RunMark::NotRun ? coverage_marks::notRunColour
                                       : QColor(Qt::transparent));
    return QIcon(bar);
}

// The instruction's start count, and on the part the machine cycles it took.
QString InstructionRunText(std::uint16_t address) {
    const std::uint64_t starts = Counts().starts[address];
    QString text = coverage_marks::RanText(starts);
    if (starts > 0 && machine.model == MachineModel::At89c2051)
        text += QStringLiteral(", %1 machine cycles").arg(QString::fromStdString(CountText(Counts().cycles[address])));
    return text;
}

}  // namespace

DisassemblyPane::DisassemblyPane(LiveDebugSession& session, QWidget* parent)
    : DebugPane(session, parent), list_(new QListWidget(this)) {
    setObjectName(QStringLiteral("disassemblyPane"));
    list_->setFont(FixedFont());
    list_->setIconSize(QSize(4, QFontMetrics(list_->font()).height()));
    PlainColumn(this)->addWidget(list_);
}

void DisassemblyPane::ShowCoverage(bool shown) { coverage_ = shown; }

// One line of the listing: a function's label or an instruction.
struct DisassemblyPane::Line {
    QString text{};
    std::uint16_t address = 0;
    QBrush background{};
    bool instruction = false;
    bool current = false;  // the pc's
    RunMark mark = RunMark::None;
    QString tip{};  // what ran, with coverage shown
};

std::vector<DisassemblyPane::Line> DisassemblyPane::ListedLines() const {
    const Debugger& debugger = session_.debugger();
    const std::uint16_t pc = machine.pc;
    std::vector<Line> lines;
    const SymbolLookup labels = debugger.Labels();
    for (const DisassembledInstruction& instruction : DisassembleRange(
             ProgramMemory(machine.code), StartBefore(pc, linesBefore), linesBefore + linesAfter, labels)) {
        if (auto label = labels ? labels(instruction.address) : std::nullopt)
            lines.push_back({.text = QString::fromStdString(*label + ":"),
                             .address = instruction.address,
                             .mark = coverage_ ? RunMark::Blank : RunMark::None});
        const bool current = instruction.address == pc;
        const bool breakpoint = HasBreakpointAt(debugger, instruction.address);
        const QString marker = QString(breakpoint ? u'*' : u' ') + QString(current ? u'>' : u' ') + u' ';
        const QBrush background = current ? currentLineColour : breakpoint ? breakpointColour : QBrush();
        Line line{.text = marker + QString::fromStdString(ListingLine(instruction)),
                  .address = instruction.address,
                  .background = background,
                  .instruction = true,
                  .current = current};
        // Past the image's end there is no code of its own to mark.
        if (coverage_ && instruction.address >= debugger.ImageBytes()) {
            line.mark = RunMark::Blank;
        } else if (coverage_) {
            line.mark = Counts().starts[instruction.address] > 0 ? RunMark::Ran : RunMark::NotRun;
            line.tip = InstructionRunText(instruction.address);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// The list's items are kept and only those whose line changed are set.
void DisassemblyPane::ShowLines(const std::vector<Line>& lines) {
    if (list_->count() != static_cast<int>(lines.size())) {
        list_->clear();
        for (std::size_t i = 0; i < lines.size(); ++i) new QListWidgetItem(list_);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        QListWidgetItem* item = list_->item(static_cast<int>(i));
        const Line& line = lines[i];
        if (item->text() != line.text) item->setText(line.text);
        if (item->data(Qt::UserRole) != QVariant(line.address)) item->setData(Qt::UserRole, line.address);
        if (item->background() != line.background) item->setBackground(line.background);
        if (item->data(runMarkRole) != QVariant(static_cast<int>(line.mark))) {
            item->setData(runMarkRole, static_cast<int>(line.mark));
            item->setIcon(RunMarkIcon(line.mark, list_->iconSize().height()));
        }
        if (item->toolTip() != line.tip) item->setToolTip(line.tip);
    }
}

void DisassemblyPane::Refresh(bool stopped) {
    // A stop selects the pc; till the next, the selection stays on its address
    // while that is listed. None: -1.
    const int selected = !stopped && list_->currentItem() ? list_->currentItem()->data(Qt::UserRole).toInt() : -1;
    stopUnseen_ = false;
    const std::vector<Line> lines = ListedLines();
    ShowLines(lines);
    const auto chosen = [&](const Line& line) { return line.instruction && line.address == selected; };
    auto row = std::find_if(lines.begin(), lines.end(), chosen);
    if (row == lines.end()) row = std::find_if(lines.begin(), lines.end(), [](const Line& line) { return line.current; });
    if (row == lines.end()) return;
    const int index = static_cast<int>(row - lines.begin());
    if (list_->currentRow() != index) list_->setCurrentRow(index);
}

std::uint16_t DisassemblyPane::SelectedAddress() const {
    if (QListWidgetItem* item = stopUnseen_ ? nullptr : list_->currentItem())
        return static_cast<std::uint16_t>(item->data(Qt::UserRole).toUInt());
    return machine.pc;
}

// ---------------------------------------------------------------- registers

RegistersPane::RegistersPane(LiveDebugSession& session, QWidget* parent)
    : DebugPane(session, parent), table_(Table({QStringLiteral("Register"), QStringLiteral("Value")}, this)) {
    setObjectName(QStringLiteral("registersPane"));
    PlainColumn(this)->addWidget(table_);
    connect(table_, &QTableWidget::itemChanged, this, &RegistersPane::Edited);
}

void RegistersPane::NoteStop() {
    atPreviousStop_ = std::move(atLastStop_);
    atLastStop_.clear();
    for (const RegisterEntry& entry : RegisterEntries(session_.debugger())) atLastStop_[entry.name] = entry.text;
}

void RegistersPane::Refresh(bool) {
    const std::vector<RegisterEntry> entries = RegisterEntries(session_.debugger());
    filling_ = true;
    const bool otherRows = SetRowCount(*table_, entries.size());
    for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
        const RegisterEntry& entry = entries[static_cast<std::size_t>(row)];
        SetCell(*table_, row, 0, TextCell(QString::fromStdString(entry.name)));
        // The counts grouped by threes, as they grow past what the eye counts.
        const bool count = entry.name == "steps" || entry.name == "cycles";
        const QString text = QString::fromStdString(count ? CountText(std::stoull(entry.text)) : entry.text);
        const auto previous = atPreviousStop_.find(entry.name);
        const bool changed =
            session_.paused() && previous != atPreviousStop_.end() && previous->second != entry.text;
        Cell value = TextCell(text, text);
        if (changed) value.background = changedValueColour;
        // The counts and the part's power state follow what ran; the rest is set.
        const bool settable = entry.iramAddress || entry.name == "PC" || entry.name == "DPTR";
        value.editable = session_.paused() && settable;
        SetCell(*table_, row, 1, value);
    }
    if (otherRows) table_->resizeColumnToContents(0);
    filling_ = false;
}

void RegistersPane::Edited(QTableWidgetItem* item) {
    if (filling_ || item->column() != 1) return;
    const std::string name = table_->item(item->row(), 0)->text().toStdString();
    if (WriteRegister(name, item->text())) emit changed();
    Refresh(false);
}

// As the debugger takes it: PSW's shown text, flags and all, edits its byte.
bool RegistersPane::WriteRegister(const std::string& name, const QString& typed) {
    if (!session_.paused()) {
        emit message(QStringLiteral("Registers can be changed only while the firmware is paused."));
        return false;
    }
    try {
        session_.debugger().WriteRegister(name, typed.toStdString());
        return true;
    } catch (const DebuggerError& error) {
        emit message(QString::fromStdString(error.what()));
        return false;
    }
}

// ---------------------------------------------------------------- memory

MemoryPane::MemoryPane(LiveDebugSession& session, QWidget* parent)
    : DebugPane(session, parent),
      model_(new MemoryModel(session, this)),
      spaces_(new QComboBox(this)),
      view_(new QTableView(this)) {
    setObjectName(QStringLiteral("memoryPane"));
    for (MemorySpace space : allMemorySpaces)
        spaces_->addItem(QString::fromUtf8(InfoOf(space).name.data(), InfoOf(space).name.size()));
    view_->setModel(model_);
    view_->setFont(FixedFont());
    // Fixed sizes: measuring 4,096 rows of program memory would take long.
    const QFontMetrics metrics(FixedFont());
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->horizontalHeader()->setDefaultSectionSize(metrics.horizontalAdvance(QStringLiteral("000")) + 6);
    view_->horizontalHeader()->setStretchLastSection(true);
    QVBoxLayout* column = PlainColumn(this);
    column->addWidget(spaces_);
    column->addWidget(view_);
    connect(spaces_, &QComboBox::currentIndexChanged, this,
            [this](int index) { model_->SetSpace(allMemorySpaces[std::clamp(index, 0, 3)]); });
    connect(model_, &MemoryModel::editRefused, this, &DebugPane::message);
    connect(model_, &MemoryModel::edited, this, &DebugPane::changed);
}

void MemoryPane::NoteStop() { model_->NoteStop(); }

void MemoryPane::Refresh(bool) { model_->Refresh(); }

// ---------------------------------------------------------------- source

SourcePane::SourcePane(LiveDebugSession& session, QWidget* parent)
    : DebugPane(session, parent), files_(new QComboBox(this)), text_(new SourceEditor(this)) {
    setObjectName(QStringLiteral("sourcePane"));
    files_->setToolTip(QStringLiteral("The C files of the debug file"));
    text_->setReadOnly(true);
    text_->setFont(FixedFont());
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QVBoxLayout* column = PlainColumn(this);
    column->addWidget(files_);
    column->addWidget(text_);
    connect(files_, &QComboBox::currentTextChanged, this, &SourcePane::ShowFile);
    connect(text_, &SourceEditor::marginClicked, this, &SourcePane::ToggleBreakpoint);
    Reload();
}

void SourcePane::Reload() {
    std::set<std::string> names;
    if (const debug_info::DebugInfo* info = session_.debugger().DebugInfo())
        for (const debug_info::LineRecord& line : info->lines) names.insert(line.file);
    {
        const QSignalBlocker quiet(files_);
        files_->clear();
        for (const std::string& name : names) files_->addItem(QString::fromStdString(name));
    }
    shownFile_.clear();
    frame_ = 0;
    if (names.empty()) {
        SetText(QStringLiteral("No debug file beside the image: no C source to show."));
        MarkLines();
        return;
    }
    // The file of the line the machine stands on, else the first.
    const auto line = FrameLine();
    const QString file = line ? QString::fromStdString(line->file) : files_->itemText(0);
    files_->setCurrentText(file);
    ShowFile(file);
    if (line) GoToLine(line->line);
}

// SDCC names the file as it was given, relative to where it ran: beside the
// image is the first place to look.
void SourcePane::ShowFile(const QString& file) {
    if (file == shownFile_) return;
    shownFile_ = file;
    if (files_->currentText() != file) {
        const QSignalBlocker quiet(files_);
        files_->setCurrentText(file);
    }
    const std::filesystem::path named = file.toStdString();
    std::vector<std::filesystem::path> candidates = {named};
    if (const auto& image = session_.debugger().ImagePath()) {
        candidates.insert(candidates.begin(), image->parent_path() / named);
        candidates.push_back(image->parent_path() / named.filename());
    }
    for (const std::filesystem::path& candidate : candidates) {
        try {
            SetText(QString::fromStdString(ReadBoundedFile(candidate, maxSourceBytes, "is too large to show")));
            sourceShown_ = true;
            MarkLines();
            return;
        } catch (const FileReadError&) {}
    }
    SetText(QStringLiteral("The source file %1 is not beside the image.").arg(file));
    MarkLines();
}

void SourcePane::SetText(const QString& text) {
    text_->setPlainText(text);
    sourceShown_ = false;
    markedLines_.reset();
}

void SourcePane::ShowCoverage(bool shown) {
    coverage_ = shown;
    MarkRuns();
}

// Each line of the shown file that has code, with the times it ran.
void SourcePane::MarkRuns() {
    const debug_info::DebugInfo* info = session_.debugger().DebugInfo();
    if (!coverage_ || !sourceShown_ || info == nullptr) return text_->SetRunCounts(std::nullopt);
    std::map<std::string, LineRunCounts> files = RunCountsByFile(*info, Counts());
    const auto file = files.find(shownFile_.toStdString());
    text_->SetRunCounts(file == files.end() ? LineRunCounts{} : std::move(file->second));
}

// The chosen frame's line: the call's for an outer frame.
std::optional<debug_info::SourceLocation> SourcePane::FrameLine() const {
    if (!session_.paused()) return std::nullopt;
    const std::vector<StackFrame> frames = CallStack(session_.debugger().DebugInfo());
    if (frame_ < frames.size()) return frames[frame_].line;
    return session_.debugger().LineAt(machine.pc);
}

void SourcePane::GoToLine(unsigned line) {
    const QTextBlock block = text_->document()->findBlockByNumber(static_cast<int>(line) - 1);
    if (!block.isValid()) return;
    text_->setTextCursor(QTextCursor(block));
    text_->centerCursor();
}

void SourcePane::ChooseFrame(int frame) {
    frame_ = static_cast<std::size_t>(std::max(frame, 0));
    if (const auto line = FrameLine()) {
        ShowFile(QString::fromStdString(line->file));
        GoToLine(line->line);
    }
    MarkLines();
}

void SourcePane::Refresh(bool stopped) {
    if (stopped && session_.paused()) {
        if (const auto line = FrameLine()) {
            ShowFile(QString::fromStdString(line->file));
            GoToLine(line->line);
        }
    }
    MarkLines();
}

// The frame's line (with those whose code starts with it), the breakpoints
// at the lines where their code is, and what ran. The text is marked afresh
// only when the marks are others than it shows.
void SourcePane::MarkLines() {
    MarkRuns();
    std::vector<std::pair<unsigned, QRgb>> marked;
    const std::string shown = shownFile_.toStdString();
    std::map<unsigned, bool> breakpointLines;
    for (const Breakpoint& b : session_.debugger().Breakpoints()) {
        if (b.kind != Breakpoint::Kind::Source || b.file != shown) continue;
        const unsigned line = b.line != 0 ? b.line : b.requestedLine;
        breakpointLines[line] = breakpointLines[line] || b.enabled;
        if (b.enabled) marked.emplace_back(line, breakpointColour.rgb());
    }
    text_->SetBreakpointLines(std::move(breakpointLines));
    if (const auto line = FrameLine(); line && line->file == shown) {
        for (unsigned each = std::max(line->firstLine, 1u); each <= line->line; ++each)
            marked.emplace_back(each, currentLineColour.rgb());
    }
    if (marked == markedLines_) return;
    QList<QTextEdit::ExtraSelection> marks;
    for (const auto& [line, colour] : marked) {
        const QTextBlock block = text_->document()->findBlockByNumber(static_cast<int>(line) - 1);
        if (!block.isValid()) continue;
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(block);
        selection.format.setBackground(QColor(colour));
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks << selection;
    }
    text_->setExtraSelections(marks);
    markedLines_ = std::move(marked);
}

void SourcePane::ToggleBreakpoint(unsigned line) {
    if (shownFile_.isEmpty()) return;
    Debugger& debugger = session_.debugger();
    const std::string file = shownFile_.toStdString();
    const auto resolved = debugger.DebugInfo() ? debugger.DebugInfo()->ResolveLine(file, line) : std::nullopt;
    for (const Breakpoint& b : debugger.Breakpoints()) {
        if (b.kind != Breakpoint::Kind::Source || b.file != file) continue;
        if (b.requestedLine == line || b.line == line || (resolved && b.line == resolved->line)) {
            const int number = b.number;
            debugger.DeleteBreakpoint(number);
            emit message(QStringLiteral("Breakpoint %1 deleted.").arg(number));
            emit changed();
            return;
        }
    }
    const CommandOutput added = session_.Command("break " + file + ":" + std::to_string(line));
    const QString answer = added.lines.empty() ? QString() : QString::fromStdString(added.lines.front());
    emit message(answer.startsWith(QStringLiteral("error:")) ? answer : AddedText(debugger.Breakpoints().back()));
    emit changed();
}

std::optional<std::pair<std::string, unsigned>> SourcePane::CursorLine() const {
    if (shownFile_.isEmpty()) return std::nullopt;
    return std::pair(shownFile_.toStdString(), static_cast<unsigned>(text_->textCursor().blockNumber() + 1));
}

// ---------------------------------------------------------------- watch

WatchPane::WatchPane(LiveDebugSession& session, QWidget* parent)
    : DebugPane(session, parent),
      table_(
          Table({QStringLiteral("Name"), QStringLiteral("Space"), QStringLiteral("Address"), QStringLiteral("Value")},
                this)) {
    setObjectName(QStringLiteral("watchPane"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PlainColumn(this)->addWidget(table_);
}

void WatchPane::Refresh(bool) {
    const debug_info::DebugInfo* info = session_.debugger().DebugInfo();
    const std::vector<VariableView> globals = info ? GlobalVariables(*info) : std::vector<VariableView>{};
    bool changed = SetRowCount(*table_, globals.size());
    for (int row = 0; row < static_cast<int>(globals.size()); ++row) {
        const VariableView& variable = globals[static_cast<std::size_t>(row)];
        const QString address =
            variable.address ? QString::fromStdString(HexText(*variable.address, 4)) : QStringLiteral("?");
        changed = FillRow(*table_, row,
                          {QString::fromStdString(variable.name), QString::fromStdString(variable.space), address,
                           QString::fromStdString(variable.value)},
                          QString::fromStdString(variable.name + " = " + variable.value + " (" + variable.type + ")")) ||
                  changed;
    }
    if (changed) table_->resizeColumnsToContents();
}

// ---------------------------------------------------------------- call stack and locals

CallStackPane::CallStackPane(LiveDebugSession& session, QWidget* parent)
    : DebugPane(session, parent),
      table_(Table({QStringLiteral("#"), QStringLiteral("Function"), QStringLiteral("Line"), QStringLiteral("PC")},
                   this)) {
    setObjectName(QStringLiteral("callStackPane"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setToolTip(QStringLiteral("The calls that led here, read from the return addresses on the stack"));
    PlainColumn(this)->addWidget(table_);
    connect(table_, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0) emit frameChosen(row);
    });
}

void CallStackPane::Refresh(bool stopped) {
    const std::vector<StackFrame> frames = CallStack(session_.debugger().DebugInfo());
    bool changed = SetRowCount(*table_, frames.size());
    for (int row = 0; row < static_cast<int>(frames.size()); ++row) {
        const StackFrame& frame = frames[static_cast<std::size_t>(row)];
        const QString line = frame.line ? QString::fromStdString(debug_info::LineText(*frame.line)) : QString();
        changed = FillRow(*table_, row,
                          {QString::number(row), QString::fromStdString(frame.function ? frame.function->Name() : "??"),
                           line, QString::fromStdString(HexText(frame.pc, 4))},
                          frame.interrupted ? QStringLiteral("An interrupt left this frame here") : QString()) ||
                  changed;
    }
    if (changed) table_->resizeColumnsToContents();
    if (stopped) table_->setCurrentCell(0, 0);
}

LocalsPane::LocalsPane(LiveDebugSession& session, QWidget* parent)
    : DebugPane(session, parent),
      table_(Table({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Place"), QStringLiteral("Value")},
                   this)) {
    setObjectName(QStringLiteral("localsPane"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PlainColumn(this)->addWidget(table_);
}

void LocalsPane::ChooseFrame(int frame) {
    frame_ = static_cast<std::size_t>(std::max(frame, 0));
    Refresh(false);
}

void LocalsPane::Refresh(bool) {
    const debug_info::DebugInfo* info = session_.debugger().DebugInfo();
    const std::vector<StackFrame> frames = CallStack(info);
    const std::vector<Variable> locals =
        info && frame_ < frames.size() ? LocalsOf(*info, frames[frame_]) : std::vector<Variable>{};
    bool changed = SetRowCount(*table_, locals.size());
    for (int row = 0; row < static_cast<int>(locals.size()); ++row) {
        const Variable& local = locals[static_cast<std::size_t>(row)];
        const std::string value = ValueText(local, *info);
        const std::string about = local.note.empty() ? TypeName(local.type) : TypeName(local.type) + "; " + local.note;
        changed = FillRow(*table_, row,
                          {QString::fromStdString(local.name), QString::fromStdString(TypeName(local.type)),
                           QString::fromStdString(StorageText(local.storage)), QString::fromStdString(value)},
                          QString::fromStdString(local.name + " = " + value + " (" + about + ")")) ||
                  changed;
    }
    if (changed) table_->resizeColumnsToContents();
}

// ---------------------------------------------------------------- breakpoints

BreakpointsPane::BreakpointsPane(LiveDebugSession& session, QWidget* parent)
    : DebugPane(session, parent),
      table_(Table({QStringLiteral("On"), QStringLiteral("Breakpoint")}, this)),
      where_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("breakpointsPane"));
    where_->setPlaceholderText(QStringLiteral("0x0068, main.c:12 or P1"));
    where_->setToolTip(
        QStringLiteral("A code address or FILE.c:LINE to break at, or an iram/SFR address or name to watch"));
    auto* addBreak = new QPushButton(QStringLiteral("Break"), this);
    addBreak->setObjectName(QStringLiteral("addBreakButton"));
    addBreak->setToolTip(QStringLiteral("Stop before the code at this address or line"));
    auto* addWatch = new QPushButton(QStringLiteral("Watch"), this);
    addWatch->setObjectName(QStringLiteral("addWatchButton"));
    addWatch->setToolTip(QStringLiteral("Stop when the firmware writes this iram or SFR byte"));
    auto* remove = new QPushButton(QStringLiteral("Delete"), this);
    remove->setObjectName(QStringLiteral("deleteBreakpointButton"));
    remove->setToolTip(QStringLiteral("Delete the selected breakpoint"));
    auto* row = new QHBoxLayout;
    row->addWidget(addBreak);
    row->addWidget(addWatch);
    row->addWidget(remove);
    QVBoxLayout* column = PlainColumn(this);
    column->addWidget(where_);
    column->addLayout(row);
    column->addWidget(table_);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(addBreak, &QPushButton::clicked, this, [this] { Add(false); });
    connect(addWatch, &QPushButton::clicked, this, [this] { Add(true); });
    connect(where_, &QLineEdit::returnPressed, this, [this] { Add(false); });
    connect(remove, &QPushButton::clicked, this, &BreakpointsPane::DeleteSelected);
    connect(table_, &QTableWidget::itemChanged, this, &BreakpointsPane::Toggled);
}

namespace {

// An SFR's name ("P1", "tcon") as its address, so that it can be watched by name.
QString SfrNamesAsAddresses(const QString& where) {
    for (int address = 0x80; address <= 0xFF; ++address) {
        const auto name = SfrName(static_cast<std::uint8_t>(address));
        if (name && where.compare(QString::fromUtf8(name->data(), name->size()), Qt::CaseInsensitive) == 0)
            return QString::fromStdString(HexText(static_cast<std::uint64_t>(address), 2));
    }
    return where;
}

}  // namespace

bool BreakpointsPane::Add(bool watch) {
    const QString where = SfrNamesAsAddresses(where_->text().trimmed());
    const CommandOutput output =
        session_.Command(((watch ? QStringLiteral("watch ") : QStringLiteral("break ")) + where).toStdString());
    const QString answer = output.lines.empty() ? QString() : QString::fromStdString(output.lines.front());
    if (answer.startsWith(QStringLiteral("error:"))) {
        emit message(answer);
        return false;
    }
    emit message(AddedText(session_.debugger().Breakpoints().back()));
    where_->clear();
    emit changed();
    return true;
}

void BreakpointsPane::DeleteSelected() {
    const int row = table_->currentRow();
    if (row < 0 || row >= static_cast<int>(session_.debugger().Breakpoints().size())) return;
    session_.debugger().DeleteBreakpoint(session_.debugger().Breakpoints()[static_cast<std::size_t>(row)].number);
    emit changed();
}

void BreakpointsPane::Toggled(QTableWidgetItem* item) {
    if (filling_ || item->column() != 0) return;
    const auto& breakpoints = session_.debugger().Breakpoints();
    if (item->row() >= static_cast<int>(breakpoints.size())) return;
    session_.debugger().EnableBreakpoint(breakpoints[static_cast<std::size_t>(item->row())].number,
                                         item->checkState() == Qt::Checked);
    emit changed();
}

void BreakpointsPane::Refresh(bool) {
    const auto& breakpoints = session_.debugger().Breakpoints();
    filling_ = true;
    const bool otherRows = SetRowCount(*table_, breakpoints.size());
    for (int row = 0; row < static_cast<int>(breakpoints.size()); ++row) {
        const Breakpoint& breakpoint = breakpoints[static_cast<std::size_t>(row)];
        Cell on;
        on.check = breakpoint.enabled ? Qt::Checked : Qt::Unchecked;
        SetCell(*table_, row, 0, on);
        SetCell(*table_, row, 1, TextCell(QString::fromStdString(DescribeBreakpoint(breakpoint))));
    }
    if (otherRows) table_->resizeColumnToContents(0);
    filling_ = false;
}

}  // namespace vardek
