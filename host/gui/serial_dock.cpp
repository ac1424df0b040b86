#include "host/gui/serial_dock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

#include "core/machine_state.h"
#include "core/serial_port.h"
#include "host/run/machine_run.h"
#include "host/run/serial_pty.h"
#include "host/text/count_text.h"
#include "host/text/hex_text.h"
#include "host/text/serial_text.h"

namespace vardek {

namespace {

constexpr int hexNumberDigits = 8;
const QString noPortText =
    QStringLiteral("The designed machine has no serial port; the AT89C2051 has one (Machine menu).");
const QString offStandardLook = QStringLiteral("color: #b00000; font-weight: bold");

struct LineEnding {
    const char* name;
    const char* bytes;
};
constexpr LineEnding lineEndings[] = {{"No line ending", ""}, {"CR", "\r"}, {"LF", "\n"}, {"CR LF", "\r\n"}};
constexpr int defaultLineEnding = 2;  // LF

QString Joined(const std::vector<std::string>& rows) {
    QString text;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (k > 0) text += u'\n';
        text += QLatin1String(rows[k].data(), static_cast<qsizetype>(rows[k].size()));
    }
    return text;
}

void SetTextIfChanged(QLabel& label, const QString& text) {
    if (label.text() != text) label.setText(text);
}

void SetShown(QWidget& widget, bool shown) {
    if (widget.isHidden() == shown) widget.setVisible(shown);
}

bool OnThePart(const MachineRun& run) { return run.setup().model == MachineModel::At89c2051; }

// Asks room for a few lines only: the dock shares the window's height with
// the register display, which a first small window would lose to it.
class TerminalView : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(QString(80, u'0')), metrics.lineSpacing() * 4};
    }
};

}  // namespace

// ---------------------------------------------------------------- rows

std::vector<std::string> SerialRows::Add(std::span<const std::uint8_t> bytes) {
    open_.insert(open_.end(), bytes.begin(), bytes.end());
    const std::span<const std::uint8_t> pending(open_);
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (std::size_t length; (length = ClosedLength(start)) > 0; start += length)
        rows.push_back(Shown(pending.subspan(start, length), openNumber_ + start));
    rows.push_back(Shown(pending.subspan(start), openNumber_ + start));
    open_.erase(open_.begin(), open_.begin() + static_cast<std::ptrdiff_t>(start));
    openNumber_ += start;
    return rows;
}

// The length of the row that starts at `start` of the pending bytes if
// they close it, else 0. A long text row is not cut between the two bytes
// of a "\r\n", nor after a last "\r" that may be the first of them.
std::size_t SerialRows::ClosedLength(std::size_t start) const {
    if (view_ == SerialView::Hex) return open_.size() - start >= bytesPerDumpRow ? bytesPerDumpRow : 0;
    for (std::size_t k = start; k < open_.size(); ++k) {
        const std::size_t length = k + 1 - start;
        const bool lineEndMayFollow = open_[k] == '\r' && (k + 1 == open_.size() || open_[k + 1] == '\n');
        if (open_[k] == '\n' || (length >= longestTextRow && !lineEndMayFollow)) return length;
    }
    return 0;
}

std::string SerialRows::Shown(std::span<const std::uint8_t> row, std::uint64_t number) const {
    if (row.empty()) return {};
    if (view_ == SerialView::Hex) return HexDumpRows(number, hexNumberDigits, row).front();
    std::vector<std::string> lines = SerialTextLines(row);  // one at most: the row ends at its line end
    return lines.empty() ? std::string() : std::move(lines.front());
}

// ---------------------------------------------------------------- the dock

SerialDock::SerialDock(const MachineRun& run, QWidget* parent)
    : QDockWidget(QStringLiteral("Serial"), parent), run_(run), seenStarts_(run.starts()) {
    setObjectName(QStringLiteral("serialDock"));
    auto* body = new QWidget(this);
    dropped_ = new QLabel(body);
    dropped_->setObjectName(QStringLiteral("serialDropped"));
    dropped_->hide();
    terminal_ = new TerminalView(body);
    terminal_->setObjectName(QStringLiteral("serialTerminal"));
    terminal_->setReadOnly(true);
    terminal_->setUndoRedoEnabled(false);  // the bytes are kept once, here
    terminal_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    terminal_->setToolTip(QStringLiteral("What the firmware sent on TXD"));

    auto* layout = new QVBoxLayout(body);
    layout->addWidget(BuildRateRow());
    layout->addWidget(dropped_);
    layout->addWidget(terminal_, 1);
    layout->addWidget(BuildInputRow());
    setWidget(body);

    // Shown by any means, the dock is the user's to hide: it does not show
    // itself again.
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (!visible) return;
        mayShowItself_ = false;
        PollAtOnce();
    });
}

QWidget* SerialDock::BuildRateRow() {
    auto* row = new QWidget;
    rate_ = new QLabel(row);
    rate_->setObjectName(QStringLiteral("serialRate"));
    rate_->setToolTip(QStringLiteral("The rate and frame the firmware set up"));
    warningIcon_ = new QLabel(row);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    warningIcon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize, iconSize));
    warningIcon_->hide();
    warning_ = new QLabel(row);
    warning_->setObjectName(QStringLiteral("serialWarning"));
    warning_->hide();
    pseudoTerminal_ = new QLabel(row);
    pseudoTerminal_->setObjectName(QStringLiteral("serialPseudoTerminal"));
    pseudoTerminal_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pseudoTerminal_->hide();
    hex_ = new QCheckBox(QStringLiteral("&Hex"), row);
    hex_->setObjectName(QStringLiteral("serialHex"));
    hex_->setToolTip(QStringLiteral("Show the bytes as hex rows, 16 a row"));
    connect(hex_, &QCheckBox::toggled, this, &SerialDock::Rebuild);
    auto* clear = new QPushButton(QStringLiteral("C&lear"), row);
    clear->setObjectName(QStringLiteral("serialClear"));
    clear->setToolTip(QStringLiteral("Forget what the firmware sent so far"));
    connect(clear, &QPushButton::clicked, this, &SerialDock::Clear);

    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* part : {static_cast<QWidget*>(rate_), static_cast<QWidget*>(warningIcon_),
                          static_cast<QWidget*>(warning_)})
        layout->addWidget(part);
    layout->addStretch(1);
    for (QWidget* part : {static_cast<QWidget*>(pseudoTerminal_), static_cast<QWidget*>(hex_),
                          static_cast<QWidget*>(clear)})
        layout->addWidget(part);
    return row;
}

QWidget* SerialDock::BuildInputRow() {
    auto* row = new QWidget;
    input_ = new QLineEdit(row);
    input_->setObjectName(QStringLiteral("serialInput"));
    input_->setPlaceholderText(QStringLiteral("Text for RXD"));
    input_->setToolTip(QStringLiteral("Enter queues the line for RXD; C escapes (\\r, \\x1b) stand for their bytes"));
    connect(input_, &QLineEdit::returnPressed, this, &SerialDock::Send);
    connect(input_, &QLineEdit::textEdited, this, [this] {
        refusal_.clear();
        ShowWaiting();
    });
    lineEnding_ = new QComboBox(row);
    lineEnding_->setObjectName(QStringLiteral("serialLineEnding"));
    lineEnding_->setToolTip(QStringLiteral("What follows the line's text"));
    for (const LineEnding& ending : lineEndings) lineEnding_->addItem(QString::fromLatin1(ending.name));
    lineEnding_->setCurrentIndex(defaultLineEnding);
    auto* send = new QPushButton(QStringLiteral("&Send"), row);
    send->setObjectName(QStringLiteral("serialSend"));
    connect(send, &QPushButton::clicked, this, &SerialDock::Send);
    status_ = new QLabel(row);
    status_->setObjectName(QStringLiteral("serialStatus"));

    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(input_, 1);
    layout->addWidget(lineEnding_);
    layout->addWidget(send);
    layout->addWidget(status_);
    return row;
}

void SerialDock::ShowPseudoTerminal(const QString& name) {
    pseudoTerminal_->setText(QStringLiteral("Pseudo-terminal: ") + name);
    pseudoTerminal_->show();
}

QString SerialDock::terminalText() const { return terminal_->toPlainText(); }
QString SerialDock::rateText() const { return rate_->text(); }
bool SerialDock::warnsOfTheRate() const { return !warning_->isHidden(); }

// Tabbed away, hidden or in a minimized window, the dock does nothing but
// look for the first byte.
bool SerialDock::Showing() const { return isVisible() && !window()->isMinimized(); }

void SerialDock::Refresh(bool atOnce) {
    if (!Showing()) {
        ShowAtTheFirstByte();
        return;
    }
    const bool part = OnThePart(run_);
    if (input_->isEnabled() != part) input_->parentWidget()->setEnabled(part);
    if (part) TakeNewBytes();
    if (atOnce || !viewedAt_.isValid() || viewedAt_.elapsed() >= 1000 / viewsPerSecond) ShowUnshown();
    ShowRate();
    ShowWaiting();
    ShowTerminal();
}

// The pseudo-terminal joined to the port, and what it says of the far
// end's rate when it differs from the firmware's.
void SerialDock::ShowTerminal() {
    const SerialPty* terminal = run_.terminal();
    if (terminal == nullptr) return;
    QString text = QStringLiteral("Pseudo-terminal: ") + QString::fromStdString(terminal->name());
    if (!terminal->rateNotice().empty()) text += QStringLiteral(" \u2014 ") + QString::fromStdString(terminal->rateNotice());
    if (pseudoTerminal_->text() != text) pseudoTerminal_->setText(text);
    pseudoTerminal_->show();
}

void SerialDock::ShowAtTheFirstByte() {
    if (!mayShowItself_ || !OnThePart(run_) || SerialSentSince(~std::uint64_t{0}).next == 0) return;
    show();
    raise();
}

void SerialDock::TakeNewBytes() {
    if (run_.starts() != seenStarts_) {  // the port numbers its bytes afresh
        seenStarts_ = run_.starts();
        taken_ = 0;
    }
    const SerialOutput sent = SerialSentSince(taken_);
    taken_ = sent.next;
    if (sent.dropped > 0) {  // what is kept here went before them
        keptFrom_ += sent.dropped;
        DropOldest(kept_.size());
    }
    if (sent.bytes.empty()) return;
    std::vector<std::uint8_t> values;
    values.reserve(sent.bytes.size());
    for (const SentByte& byte : sent.bytes) values.push_back(byte.value);
    Keep(values);
}

// Past what the port keeps, a quarter of it goes at once (in whole hex
// rows): the view is built again once a quarter, not at every byte.
void SerialDock::Keep(std::span<const std::uint8_t> bytes) {
    kept_.insert(kept_.end(), bytes.begin(), bytes.end());
    if (kept_.size() <= serialOutputKept) {
        unshown_.insert(unshown_.end(), bytes.begin(), bytes.end());
        return;
    }
    const std::size_t excess = std::max(kept_.size() - serialOutputKept, serialOutputKept / 4);
    DropOldest((excess + bytesPerDumpRow - 1) / bytesPerDumpRow * bytesPerDumpRow);
}

void SerialDock::DropOldest(std::size_t count) {
    kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(count));
    keptFrom_ += count;
    Rebuild();
}

void SerialDock::ShowUnshown() {
    if (!unshown_.empty()) ShowRows(rows_.Add(unshown_));
    unshown_.clear();
    viewedAt_.start();
}

// The open row is written again, the new ones after it; the view follows
// the end unless the user scrolled away from it.
void SerialDock::ShowRows(const std::vector<std::string>& rows) {
    QScrollBar& bar = *terminal_->verticalScrollBar();
    const bool followingTheEnd = bar.value() == bar.maximum();
    QTextCursor cursor(terminal_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(Joined(rows));
    if (followingTheEnd) bar.setValue(bar.maximum());
}

SerialView SerialDock::View() const { return hex_->isChecked() ? SerialView::Hex : SerialView::Text; }

void SerialDock::Rebuild() {
    rows_ = SerialRows(View(), keptFrom_);
    unshown_.clear();
    viewedAt_.start();
    const std::vector<std::uint8_t> bytes(kept_.begin(), kept_.end());
    terminal_->setLineWrapMode(View() == SerialView::Hex ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    terminal_->setPlainText(Joined(rows_.Add(bytes)));
    terminal_->verticalScrollBar()->setValue(terminal_->verticalScrollBar()->maximum());
    ShowDropped();
}

void SerialDock::Clear() {
    kept_.clear();
    keptFrom_ = 0;
    Rebuild();
}

void SerialDock::ShowDropped() {
    SetShown(*dropped_, keptFrom_ > 0);
    if (keptFrom_ > 0) SetTextIfChanged(*dropped_, QString::fromStdString(DroppedOutputText(keptFrom_)));
}

void SerialDock::ShowRate() {
    SerialFormat format;
    if (OnThePart(run_)) format = DescribeSerialFormat(run_.CrystalHz());
    SetTextIfChanged(*rate_, format.text.empty() ? noPortText : QString::fromStdString(format.text));
    if (format.offStandard == warning_->isHidden()) {
        rate_->setStyleSheet(format.offStandard ? offStandardLook : QString());
        SetShown(*warningIcon_, format.offStandard);
        SetShown(*warning_, format.offStandard);
    }
    if (format.offStandard) {
        QString warning = QString::fromStdString(OffStandardWarning(format.nearestStandard));
        warning[0] = warning[0].toUpper();
        SetTextIfChanged(*warning_, warning);
    }
}

QString SerialDock::WaitingText() const {
    const std::size_t waiting = SerialInputWaiting();
    if (waiting == 0) return {};
    QString text = QString::fromStdString(CountText(waiting)) +
                   (waiting == 1 ? QStringLiteral(" byte waits for RXD") : QStringLiteral(" bytes wait for RXD"));
    if ((machine.iram[sfr::SCON] & scon::REN) == 0) text += QStringLiteral(": the receiver is off (REN = 0)");
    return text;
}

void SerialDock::ShowWaiting() { SetTextIfChanged(*status_, refusal_.isEmpty() ? WaitingText() : refusal_); }

// The line's text, its escapes read, and the chosen line ending: all of it
// is queued, or nothing.
void SerialDock::Send() {
    std::optional<std::vector<std::uint8_t>> bytes = ParseCEscapes(input_->text().toStdString());
    if (!bytes) {
        refusal_ = QStringLiteral("Not sent: the line has an escape C does not know or one left unfinished.");
    } else {
        const std::string_view ending = lineEndings[std::max(lineEnding_->currentIndex(), 0)].bytes;
        bytes->insert(bytes->end(), ending.begin(), ending.end());
        if (bytes->size() > serialInputKept - SerialInputWaiting()) {
            refusal_ = QStringLiteral("Not sent: the queue for RXD is full.");
        } else {
            QueueSerialInput(*bytes);
            input_->clear();
            refusal_.clear();
        }
    }
    ShowWaiting();
}

}  // namespace vardek
