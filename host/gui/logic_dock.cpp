/*
 * Shows the levels of the port pins over time in the manner of a logic analyser, with two cursors,
 * zoom and an edge trigger. While the dock is in sight a timer runs Poll, which takes the new
 * changes from the pin record, adds them to the shared history, looks for the trigger's edge and
 * hands the newest clock to the trace. The trace keeps its view as the clock at its right edge and
 * an index into the scales, and reports each move through viewChanged, on which the dock renews
 * its labels, Follow button and scroll bar. A new start of the machine must pass through Restart
 * before its changes are added, since clocks, cursors and scale of time all hang on the history's
 * origin.
 */
#include "host/gui/logic_dock.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "core/pin_record.h"
#include "core/run_machine.h"
#include "host/gui/elided_label.h"
#include "host/gui/on_screen.h"
#include "host/gui/stored_settings.h"
#include "host/logic/pin_clock.h"
#include "host/run/machine_run.h"

namespace vardek {

namespace {

const QColor screenColour(16, 20, 28);
const QColor gridColour(44, 52, 68);
const QColor rowColour(28, 34, 46);
const QColor traceColour(90, 230, 120);
const QColor nameColour(170, 185, 205);
const QColor cursorAColour(255, 210, 80);
const QColor cursorBColour(90, 200, 255);
const QColor markColour(255, 90, 90);
constexpr int nameGap = 6;      // pixels between the names and the traces
constexpr int timeStrip = 16;   // pixels under the traces for the times at the edges
constexpr int snapPixels = 5;   // a cursor this near an edge of its pin sits on it
constexpr int dragPixels = 4;   // a press that moves this far is a drag, not a click
// The scroll bar works in int, the clocks are 64 bits wide, so the bar has a fixed number of steps
// whatever the length of the history.
constexpr int scrollSteps = 10'000;

// The names under which the user's choices are kept. Changing one makes RestoreSettings miss what
// was stored under the old name.
const QString orderKey = QStringLiteral("logic/order");
const QString shownKey = QStringLiteral("logic/shown");
const QString scaleKey = QStringLiteral("logic/scale");
const QString triggerPinKey = QStringLiteral("logic/triggerPin");
const QString triggerEdgeKey = QStringLiteral("logic/triggerEdge");

// Pinned to one language so that the decimal point and the grouping of digits do not change with
// the system's settings.
QLocale Numbers() { return QLocale(QLocale::English); }

// "P1.2", the pin's name without its function: the key the settings keep.
QString PortPinName(unsigned pin) {
    // Pins 0 to 7 are port 1 and those from 8 on are port 3: pin 10 gives P3.2.
    return QStringLiteral("P%1.%2").arg(pin < 8 ? 1 : 3).arg(pin % 8);
}

// The inverse of PortPinName, by trying each pin in turn. A name that fits none, as from a missing
// or altered setting, gives nullopt, which callers take as leave things as they are.
std::optional<unsigned> PinOfName(const QString& name) {
    for (unsigned pin = 0; pin < logicPins; ++pin)
        if (PortPinName(pin) == name) return pin;
    return std::nullopt;
}

// Words for the status line. Either leaves the switch by break, so that the function still returns
// a word after it.
QString EdgeName(Edge kind) {
    switch (kind) {
    case Edge::Rising:
        return QStringLiteral("rising");
    case Edge::Falling:
        return QStringLiteral("falling");
    case Edge::Either:
        break;
    }
    return QStringLiteral("either");
}

// "200 µs/div": the scales are 1, 2 and 5 in each decade.
QString ScaleText(double seconds) {
    const auto [value, unit] = seconds < 1e-3   ? std::pair{seconds * 1e6, QStringLiteral("µs")}
                               : seconds < 1.0 ? std::pair{seconds * 1e3, QStringLiteral("ms")}
                                               : std::pair{seconds, QStringLiteral("s")};
    // Rounding hides the error of the multiplication: 0.0002 s times 1e6 need not be exactly 200,
    // yet must read 200 µs/div.
    return QStringLiteral("%1 %2/div").arg(std::lround(value)).arg(unit);
}

}  // namespace

// The unit goes by the size alone while the sign stays in the value, since cursor B may stand
// before A: -0.0005 s reads -500.000 µs.
QString SpanText(double seconds) {
    const double size = std::fabs(seconds);
    const auto [value, unit] = size < 1e-3  ? std::pair{seconds * 1e6, QStringLiteral("µs")}
                               : size < 1.0 ? std::pair{seconds * 1e3, QStringLiteral("ms")}
                                            : std::pair{seconds, QStringLiteral("s")};
    return Numbers().toString(value, 'f', 3) + ' ' + unit;
}

QString TimeText(double seconds) { return Numbers().toString(seconds, 'f', 6) + QStringLiteral(" s"); }

QString FrequencyText(double hertz) {
    if (std::fabs(hertz) >= 1000) return Numbers().toString(hertz / 1000, 'f', 3) + QStringLiteral(" kHz");
    return Numbers().toString(hertz, 'f', 2) + QStringLiteral(" Hz");
}

// Builds the port name, then the pin's function, then the bell mark if the setup has its button
// there. With the button on P3.2, pin 10 reads "P3.2 INT0 bell" on a model other than Designed and
// "P3.2 bell" on Designed, where the speaker is the one function named.
QString LogicPinName(unsigned pin, const MachineSetup& setup) {
    static const std::array<const char*, logicPins> functions = {
        "AIN0", "AIN1", "speaker", "", "", "", "", "",  // P1
        "RXD",  "TXD",  "INT0",    "INT1", "T0", "T1", "comparator", ""};
    constexpr unsigned speakerPin = 2;
    QString name = PortPinName(pin);
    const bool named = setup.model != MachineModel::Designed || pin == speakerPin;
    if (named && *functions[pin] != '\0') name += ' ' + QString::fromLatin1(functions[pin]);
    const BellPin button = setup.button;
    const bool bell = (pin == 7 && button == BellPin::P1_7) || (pin == 10 && button == BellPin::P3_2);
    return bell ? name + QStringLiteral(" bell") : name;
}

// --- the traces ---

LogicTrace::LogicTrace(const LogicHistory& history, QWidget* parent) : QWidget(parent), history_(history) {
    // paintEvent fills the whole widget itself, so Qt need not clear it first. That promise has to
    // hold for every path through paintEvent, the early return included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The keys of keyPressEvent arrive once a click has given the trace the focus.
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(200, 120);
    setToolTip(QStringLiteral("Click: cursor A; right-click or shift-click: cursor B; drag: move back in time; "
                              "wheel: zoom; End: follow"));
}

// names_ runs parallel to pins_ and PaintPins indexes both by row, so the two are rebuilt
// together. The widest name also sets the left edge of TraceArea, so new pins can shift the traces
// sideways.
void LogicTrace::SetPins(std::vector<unsigned> pins, const MachineSetup& setup) {
    pins_ = std::move(pins);
    names_.clear();
    for (const unsigned pin : pins_) names_.push_back(LogicPinName(pin, setup));
    update();
}

// Too large an index is cut to the last scale, so callers may pass the present one plus one. They
// must guard the lower end themselves: 0 minus one wraps round and would land on the coarsest
// scale. The middle of the view keeps its time, unless the view follows.
void LogicTrace::SetScaleIndex(std::size_t index) {
    index = std::min(index, scales.size() - 1);
    if (index == scaleIndex_) return;
    const QRect area = TraceArea();
    ZoomAround(index, right_ - Span() / 2, area.left() + area.width() / 2);
}

// The width of the view in clocks, not seconds. At 1 ms a division and 1 µs a clock each division
// is 1000 clocks.
double LogicTrace::Span() const { return scales[scaleIndex_] * divisions / history_.SecondsPerClock(); }

void LogicTrace::SetNow(std::uint64_t now) {
    // Nothing to do if the clock stands still, unless the view follows and its right edge is not
    // there yet. Returning here also spares the dock a viewChanged on each idle poll.
    if (now == now_ && (!following_ || right_ == static_cast<double>(now))) return;
    now_ = now;
    if (following_) right_ = static_cast<double>(now);
    update();
    emit viewChanged();
}

// Puts the right edge back on the last clock given to SetNow; later calls of SetNow then carry it
// along.
void LogicTrace::Follow() {
    following_ = true;
    right_ = static_cast<double>(now_);
    update();
    emit viewChanged();
}

// Half a span past the clock puts it in the middle. The right edge may so lie after now; PaintPins
// leaves that part blank until the machine gets there.
void LogicTrace::FreezeAt(std::uint64_t clock, bool marked) {
    if (marked) mark_ = clock;
    ShowUpTo(static_cast<double>(clock) + Span() / 2);
}

// Drags, arrow keys, the scroll bar and the trigger all come through here, and all of them end the
// following. The edge is not limited to the history, so the view can be moved beyond either end.
void LogicTrace::ShowUpTo(double right) {
    following_ = false;
    right_ = right;
    update();
    emit viewChanged();
}

void LogicTrace::SetCursors(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
    cursorA_ = a;
    cursorB_ = b;
    update();
    emit cursorsChanged();
}

// The mark and the cursors are clocks of the run before and mean nothing in the new history.
// Follow takes the clock from now_, so SetNow must have been given the new one first.
void LogicTrace::Restarted() {
    mark_.reset();
    SetCursors(std::nullopt, std::nullopt);
    Follow();
}

// Zoomed, the time under the pointer stays under it; while following, the
// newest time stays at the right edge.
void LogicTrace::ZoomAround(std::size_t index, double anchorClock, int anchorX) {
    const QRect area = TraceArea();
    // Set before Span() is asked, which must give the new width below. Callers work out
    // anchorClock beforehand, under the old scale.
    scaleIndex_ = index;
    if (!following_ && area.width() > 0) {
        const double share = static_cast<double>(anchorX - area.left()) / area.width();
        // With clock 1000 a quarter of the way across and a new span of 400, the right edge
        // becomes 1300 and the left 900, so 1000 is again a quarter across.
        right_ = anchorClock + (1 - share) * Span();
    }
    update();
    emit viewChanged();
}

// The part of the widget that stands for time. What turns x into clocks or back asks for it
// afresh, so painting and mouse agree after a resize or a change of names.
QRect LogicTrace::TraceArea() const {
    int names = 0;
    for (const QString& name : names_) names = std::max(names, fontMetrics().horizontalAdvance(name));
    return rect().adjusted(names + 2 * nameGap, 4, -4, -timeStrip);
}

// Not limited to the view or to the history: left of the area it gives earlier clocks, which may
// be negative. CursorClock cuts those to 0.
double LogicTrace::ClockAt(int x) const {
    const QRect area = TraceArea();
    const double share = area.width() > 0 ? static_cast<double>(x - area.left()) / area.width() : 0;
    return right_ - Span() + share * Span();
}

double LogicTrace::SecondsAt(double clock) const {
    // Taken as doubles because the left edge may lie before the origin; the result is then a
    // negative time instead of a wrapped unsigned one.
    return (clock - static_cast<double>(history_.origin())) * history_.SecondsPerClock();
}

int LogicTrace::XOf(double clock) const {
    const QRect area = TraceArea();
    // floor, not a plain cast, which rounds toward zero: a clock half a pixel left of the view
    // must give -1, or PaintMarks would draw it in the first column.
    return area.left() + static_cast<int>(std::floor((clock - (right_ - Span())) / Span() * area.width()));
}

void LogicTrace::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), screenColour);
    const QRect area = TraceArea();
    // A dock squeezed this small shows the bare background. The painting below divides by these
    // sizes or asks for that many columns.
    if (area.width() <= 0 || area.height() <= 0) return;
    // Back to front: the traces cover the grid, and the trigger's mark and the cursors cover the
    // traces.
    PaintGrid(painter, area);
    PaintPins(painter, area);
    PaintMarks(painter, area);
    painter.setPen(nameColour);
    const QRect strip(area.left(), area.bottom() + 1, area.width(), timeStrip);
    painter.drawText(strip, Qt::AlignLeft | Qt::AlignVCenter, TimeText(SecondsAt(right_ - Span())));
    painter.drawText(strip, Qt::AlignRight | Qt::AlignVCenter, TimeText(SecondsAt(right_)));
}

void LogicTrace::PaintGrid(QPainter& painter, const QRect& area) const {
    // At least one row, so that the divisions below hold when no pin is ticked.
    const int rows = std::max<int>(1, static_cast<int>(pins_.size()));
    for (int row = 0; row < rows; row += 2) {
        const int top = area.top() + row * area.height() / rows;
        // The height is the difference of two rounded edges, so the stripes meet the rows of
        // PaintPins exactly. 100 pixels in three rows give edges at 0, 33, 66 and 100, the last
        // row being one pixel taller.
        painter.fillRect(QRect(0, top, width(), (row + 1) * area.height() / rows - row * area.height() / rows),
                         rowColour);
    }
    painter.setPen(gridColour);
    for (int i = 0; i <= divisions; ++i) {
        // Width less one puts the last line on the last pixel column inside the area.
        const int x = area.left() + i * (area.width() - 1) / divisions;
        painter.drawLine(x, area.top(), x, area.bottom());
    }
}

// Per pixel column the history says the levels at its start and end and
// whether the pin changed within: a column without a change carries the
// level's line on; one with changes is a bar from low to high, so that a
// run of columns full of edges is a filled band, however many edges it
// holds. Nothing is drawn where the history knows nothing, nor after now.
void LogicTrace::PaintPins(QPainter& painter, const QRect& area) const {
    if (pins_.empty()) return;
    const double left = right_ - Span();
    const std::vector<LogicColumn> columns = history_.Columns(left, right_, static_cast<std::size_t>(area.width()));
    // The column of now, or the last one if now lies further right. It is negative if now is left
    // of the view, and the loop then draws nothing.
    const int lastColumn = std::min(area.width() - 1, XOf(static_cast<double>(now_)) - area.left());
    const int rows = static_cast<int>(pins_.size());
    for (int row = 0; row < rows; ++row) {
        const int top = area.top() + row * area.height() / rows;
        const int bottom = area.top() + (row + 1) * area.height() / rows - 1;
        const int margin = std::max(2, (bottom - top) / 5);
        // y grows downwards, so the high level has the smaller y.
        const int highY = top + margin;
        const int lowY = bottom - margin;
        painter.setPen(nameColour);
        painter.drawText(QRect(nameGap, top, area.left() - 2 * nameGap, bottom - top + 1),
                         Qt::AlignLeft | Qt::AlignVCenter, names_[static_cast<std::size_t>(row)]);
        // The pin's number is also the number of its bit in the levels.
        const auto mask = static_cast<PinLevels>(1u << pins_[static_cast<std::size_t>(row)]);
        const auto levelY = [&](PinLevels levels) { return (levels & mask) != 0 ? highY : lowY; };
        QPolygon line;
        QPoint lineEnd;  // where the line drawn so far has got to
        // Closes the line in hand at the point it has reached and draws it. Called at each gap in
        // what is known and once after the last column, without which the final stretch would be
        // lost.
        const auto endLine = [&] {
            if (line.isEmpty()) return;
            line << lineEnd;
            painter.drawPolyline(line);
            line.clear();
        };
        painter.setPen(QPen(traceColour, 1));
        for (int column = 0; column <= lastColumn; ++column) {
            const LogicColumn& at = columns[static_cast<std::size_t>(column)];
            const int x = area.left() + column;
            if (!at.start) {
                endLine();
                continue;
            }
            // A first point at the start of a known stretch. Columns without a change add no
            // points but just move lineEnd, so a quiet pin costs one line of two points.
            if (line.isEmpty()) line << QPoint(x, levelY(*at.start));
            if ((at.changed & mask) != 0) {
                painter.fillRect(QRect(x, highY, 1, lowY - highY + 1), traceColour);
                // Down to the column's start level, then to its end level. For a rise in column 10
                // the points are (10, lowY) and (10, highY), and the line goes on high from there.
                // The bar above shows even a pulse whose start and end levels are equal.
                line << QPoint(x, levelY(*at.start)) << QPoint(x, levelY(at.end));
            }
            lineEnd = QPoint(x + 1, levelY(at.end));
        }
        endLine();
    }
}

void LogicTrace::PaintMarks(QPainter& painter, const QRect& area) const {
    // The trigger's letter at the foot, so that a cursor on its edge leaves it readable.
    const auto mark = [&](std::optional<std::uint64_t> clock, const QColor& colour, Qt::PenStyle style,
                          const QString& letter, int letterY) {
        if (!clock) return;
        const int x = XOf(static_cast<double>(*clock));
        // Marks outside the view are left out, else they would run over the names or the right
        // margin.
        if (x < area.left() || x > area.right()) return;
        painter.setPen(QPen(colour, 1, style));
        painter.drawLine(x, area.top(), x, area.bottom());
        painter.drawText(QPoint(x + 3, letterY), letter);
    };
    // drawText takes the y of the baseline, so the ascent is added to keep the letters below the
    // top edge.
    const int headY = area.top() + fontMetrics().ascent();
    mark(mark_, markColour, Qt::DashLine, QStringLiteral("T"), area.bottom() - fontMetrics().descent());
    mark(cursorA_, cursorAColour, Qt::SolidLine, QStringLiteral("A"), headY);
    mark(cursorB_, cursorBColour, Qt::SolidLine, QStringLiteral("B"), headY);
}

void LogicTrace::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 for one notch of a common wheel. Smaller movements round to 0 and are passed
    // over, not gathered.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) return;
    // Counted in signed numbers so that a step below 0 is clamped, not wrapped. Turning the wheel
    // forward gives positive steps and a lower index, which is less time a division.
    const auto index = std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(scaleIndex_) - steps, 0,
                                                  std::ssize(scales) - 1);
    const int x = static_cast<int>(event->position().x());
    ZoomAround(static_cast<std::size_t>(index), ClockAt(x), x);
    event->accept();
}

void LogicTrace::mousePressEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x());
    const bool forB = event->button() == Qt::RightButton ||
                      (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier) != 0);
    // B is set on the press, whereas A waits for the release, because a plain left press may yet
    // become a drag.
    if (forB) {
        SetCursors(cursorA_, CursorClock(x, static_cast<int>(event->position().y())));
    } else if (event->button() == Qt::LeftButton) {
        pressedAt_ = event->position().toPoint();
        pressedRight_ = right_;
        dragging_ = false;
    }
    event->accept();
}

void LogicTrace::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_) return;
    const int moved = event->position().toPoint().x() - pressedAt_->x();
    if (!dragging_ && std::abs(moved) < dragPixels) return;
    dragging_ = true;
    const QRect area = TraceArea();
    // Measured from the press and not from the last move, so rounding does not add up. Moving 100
    // pixels right in an area 400 wide takes the view a quarter of its span back in time.
    if (area.width() > 0) ShowUpTo(pressedRight_ - moved * Span() / area.width());
}

void LogicTrace::mouseReleaseEvent(QMouseEvent* event) {
    // pressedAt_ is set by a plain left press, so the release of a shift-click, which has already
    // placed B, ends here.
    if (event->button() != Qt::LeftButton || !pressedAt_) return;
    // At the point of the press: the few pixels the hand moved before letting go do not shift the
    // cursor.
    if (!dragging_) SetCursors(CursorClock(pressedAt_->x(), pressedAt_->y()), cursorB_);
    pressedAt_.reset();
    dragging_ = false;
}

// The clock under x, on the nearest edge of the pin in row y if one is
// within a few pixels.
std::uint64_t LogicTrace::CursorClock(int x, int y) const {
    const double clock = std::max(0.0, std::round(ClockAt(x)));
    const QRect area = TraceArea();
    if (pins_.empty() || area.height() <= 0 || area.width() <= 0) return static_cast<std::uint64_t>(clock);
    // y is turned into a row as the rows are painted, then clamped, so a click in the strip of
    // times counts for the last pin.
    const int row = std::clamp<int>((y - area.top()) * static_cast<int>(pins_.size()) / area.height(), 0,
                                    static_cast<int>(pins_.size()) - 1);
    // The snapping distance in clocks, hence wider when zoomed out: 10,000 clocks over 500 pixels
    // make 5 pixels 100 clocks.
    const double reach = snapPixels * Span() / area.width();
    const auto from = static_cast<std::uint64_t>(std::max(0.0, clock - reach));
    const auto to = static_cast<std::uint64_t>(std::max(0.0, clock + reach)) + 1;
    std::optional<std::uint64_t> nearest;
    for (const std::uint64_t edge : history_.EdgesIn(pins_[static_cast<std::size_t>(row)], from, to)) {
        if (!nearest || std::fabs(static_cast<double>(edge) - clock) < std::fabs(static_cast<double>(*nearest) - clock))
            nearest = edge;
    }
    // With no edge in reach the cursor stays on the clock under the pointer, rounded to a whole
    // one.
    return nearest.value_or(static_cast<std::uint64_t>(clock));
}

void LogicTrace::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_End:
        Follow();
        break;
    case Qt::Key_Plus:
    // On many keyboards plus is shift and the equals key, so the bare key zooms in as well.
    case Qt::Key_Equal:
        // The index is unsigned; without this guard the finest scale would jump to the coarsest.
        if (scaleIndex_ > 0) SetScaleIndex(scaleIndex_ - 1);
        break;
    case Qt::Key_Minus:
        SetScaleIndex(scaleIndex_ + 1);
        break;
    case Qt::Key_Left:
        // One division back, which also ends the following.
        ShowUpTo(right_ - Span() / divisions);
        break;
    case Qt::Key_Right:
        ShowUpTo(right_ + Span() / divisions);
        break;
    default:
        // Other keys go on to the base class, so the window can still use them.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// --- the dock ---

LogicDock::LogicDock(QMainWindow& frame, QMenu& viewMenu, MachineRun& run)
    : QObject(&frame), run_(run), dock_(new QDockWidget(tr("Logic"), &frame)) {
    dock_->setObjectName(QStringLiteral("logicDock"));
    auto* body = new QWidget(dock_);
    trace_ = new LogicTrace(history_, body);
    scroll_ = new QScrollBar(Qt::Horizontal, body);
    scroll_->setToolTip(tr("Move back through the history"));
    cursors_ = new ElidedLabel(QString(), body);
    cursors_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* traces = new QWidget(body);
    auto* traceColumn = new QVBoxLayout(traces);
    traceColumn->setContentsMargins(0, 0, 0, 0);
    traceColumn->addWidget(trace_, 1);
    traceColumn->addWidget(scroll_);
    auto* split = new QSplitter(Qt::Horizontal, body);
    split->addWidget(MakePinList());
    split->addWidget(traces);
    split->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(body);
    layout->addWidget(MakeToolRow());
    layout->addWidget(MakeTriggerRow());
    layout->addWidget(split, 1);
    layout->addWidget(cursors_);
    dock_->setWidget(body);
    frame.addDockWidget(Qt::RightDockWidgetArea, dock_);
    // Hidden before the signals below are connected, so this starts or stops no recording.
    dock_->hide();
    QAction* item = dock_->toggleViewAction();
    item->setText(tr("Lo&gic"));
    item->setStatusTip(tr("Show or hide the port pins' levels over time, from the machine's own changes"));
    viewMenu.addAction(item);

    // Needs the trace and the widgets of all the rows, so it comes after they are made.
    // viewChanged and cursorsChanged are not connected yet, hence the calls by hand that follow.
    RestoreSettings();
    ShowScale();
    ShowCursors();
    ShowViewState();
    connect(trace_, &LogicTrace::viewChanged, this, [this] {
        ShowScale();
        ShowScrollBar();
        // setChecked does not emit clicked, so this does not call Follow again.
        follow_->setChecked(trace_->following());
        ShowViewState();
    });
    connect(trace_, &LogicTrace::cursorsChanged, this, &LogicDock::ShowCursors);
    connect(scroll_, &QScrollBar::valueChanged, this, &LogicDock::ScrollTo);
    poll_.setInterval(pollMilliseconds);
    connect(&poll_, &QTimer::timeout, this, &LogicDock::Poll);
    // Recorded while open, even behind another tab; drawn only while in sight.
    connect(item, &QAction::toggled, this, [this](bool open) { open ? StartRecording() : StopRecording(); });
    // A dock behind another tab is not visible though still open. Polling at once on return saves
    // showing an old picture until the timer's first tick. If this comes before recording has
    // started, Poll returns at once and StartRecording does the first one.
    connect(dock_, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (!visible) return poll_.stop();
        Poll();
        poll_.start();
    });
}

LogicDock::~LogicDock() {
    // The zoom buttons store at once, but the wheel and the plus and minus keys do not; their
    // scale is written here unless some other choice has stored it meanwhile.
    if (trace_->scaleIndex() != storedScale_) StoreSettings();  // the wheel's zoom as the window leaves it
    StopRecording();
}

// A trigger armed or fired says so until the view follows again.
void LogicDock::ShowViewState() {
    if (armed_) return;
    if (trace_->following()) {
        triggered_ = false;
        SetStatus(tr("Following the newest time."));
    } else if (!triggered_) {
        SetStatus(tr("Looking back: Follow or End to follow again."));
    }
}

QWidget* LogicDock::MakeToolRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto button = [&](const QString& text, const QString& tip) {
        auto* made = new QToolButton(row);
        made->setText(text);
        made->setToolTip(tip);
        layout->addWidget(made);
        return made;
    };
    QToolButton* zoomIn = button(QStringLiteral("+"), tr("Zoom in: less time a division"));
    QToolButton* zoomOut = button(QStringLiteral("−"), tr("Zoom out: more time a division"));
    scale_ = new QLabel(row);
    // Room for a wide text, so that the buttons after it do not move as the scale changes.
    scale_->setMinimumWidth(scale_->fontMetrics().horizontalAdvance(QStringLiteral("500 µs/div")) + 8);
    layout->addWidget(scale_);
    follow_ = button(tr("Follow"), tr("Follow the newest time as the firmware runs (End)"));
    follow_->setCheckable(true);
    follow_->setChecked(true);
    status_ = new ElidedLabel(QString(), row);
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // the dock's width is not the message's
    layout->addWidget(status_, 1);
    connect(zoomIn, &QToolButton::clicked, this, [this] {
        if (trace_->scaleIndex() > 0) trace_->SetScaleIndex(trace_->scaleIndex() - 1);
        StoreSettings();
    });
    connect(zoomOut, &QToolButton::clicked, this, [this] {
        trace_->SetScaleIndex(trace_->scaleIndex() + 1);
        StoreSettings();
    });
    // A click on the checked button unchecks it, but Follow emits viewChanged and the dock's slot
    // checks it again, so it shows the view's state and not the number of clicks.
    connect(follow_, &QToolButton::clicked, trace_, &LogicTrace::Follow);
    return row;
}

QWidget* LogicDock::MakeTriggerRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("Trigger"), row));
    triggerPin_ = new QComboBox(row);
    triggerPin_->setToolTip(tr("The pin whose edge freezes the view"));
    // Added in the order of their numbers, so an item's index equals its pin; RestoreSettings
    // counts on that when it sets the index.
    for (unsigned pin = 0; pin < logicPins; ++pin) triggerPin_->addItem(PortPinName(pin), pin);
    triggerPin_->setCurrentIndex(2);  // the speaker
    triggerEdge_ = new QComboBox(row);
    // These must stand in the order of Edge's values, since the index is cast to Edge when the
    // trigger is armed.
    triggerEdge_->addItems({tr("rising"), tr("falling"), tr("either")});
    triggerEdge_->setToolTip(tr("The edge that freezes the view"));
    arm_ = new QPushButton(tr("Arm"), row);
    arm_->setToolTip(tr("Freeze the view centred on the next such edge; again after a trigger for the next"));
    layout->addWidget(triggerPin_);
    layout->addWidget(triggerEdge_);
    layout->addWidget(arm_);
    layout->addStretch(1);
    connect(arm_, &QPushButton::clicked, this, [this] {
        Arm(triggerPin_->currentData().toUInt(), static_cast<Edge>(triggerEdge_->currentIndex()));
        StoreSettings();
    });
    return row;
}

QWidget* LogicDock::MakePinList() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    pinList_ = new QListWidget(column);
    pinList_->setToolTip(tr("The pins shown, top to bottom: tick to show, drag or use the arrows to order"));
    pinList_->setDragDropMode(QAbstractItemView::InternalMove);
    for (unsigned pin = 0; pin < logicPins; ++pin) {
        auto* item = new QListWidgetItem(LogicPinName(pin, run_.setup()), pinList_);
        // The pin's number travels with its item, so the rows can be reordered and renamed without
        // losing which pin they stand for.
        item->setData(Qt::UserRole, pin);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    pinList_->setMaximumWidth(pinList_->sizeHintForColumn(0) + 36);
    auto* arrows = new QHBoxLayout;
    auto* up = new QToolButton(column);
    up->setArrowType(Qt::UpArrow);
    up->setToolTip(tr("Move the selected pin up"));
    auto* down = new QToolButton(column);
    down->setArrowType(Qt::DownArrow);
    down->setToolTip(tr("Move the selected pin down"));
    arrows->addWidget(up);
    arrows->addWidget(down);
    arrows->addStretch(1);
    layout->addWidget(pinList_, 1);
    layout->addLayout(arrows);
    connect(up, &QToolButton::clicked, this, [this] { MovePin(-1); });
    connect(down, &QToolButton::clicked, this, [this] { MovePin(1); });
    // Connected after the items are filled, so building the list does not report choices. Ticks
    // arrive as itemChanged, drags as rowsMoved.
    connect(pinList_, &QListWidget::itemChanged, this, &LogicDock::PinsChosen);
    connect(pinList_->model(), &QAbstractItemModel::rowsMoved, this, &LogicDock::PinsChosen);
    return column;
}

void LogicDock::MovePin(int by) {
    const int row = pinList_->currentRow();
    const int to = row + by;
    // currentRow is -1 with nothing selected; the first pin cannot go up nor the last one down.
    if (row < 0 || to < 0 || to >= pinList_->count()) return;
    {
        const QSignalBlocker quiet(pinList_);
        // takeItem hands the item over and insertItem gives it back to the list. The rows close up
        // in between, so the same target serves both ways: from row 2 down, the old row 3 becomes
        // 2 and the item goes in at 3.
        QListWidgetItem* item = pinList_->takeItem(row);
        pinList_->insertItem(to, item);
        pinList_->setCurrentRow(to);
    }
    // Taking and inserting is no move to the model, and the list's signals were blocked, so the
    // change is reported here.
    PinsChosen();
}

// The order of the list is the order of the traces from top to bottom.
std::vector<unsigned> LogicDock::ChosenPins() const {
    std::vector<unsigned> pins;
    for (int row = 0; row < pinList_->count(); ++row) {
        const QListWidgetItem* item = pinList_->item(row);
        if (item->checkState() == Qt::Checked) pins.push_back(item->data(Qt::UserRole).toUInt());
    }
    return pins;
}

void LogicDock::PinsChosen() {
    trace_->SetPins(ChosenPins(), run_.setup());
    if (!restoring_) StoreSettings();
}

// Names the settings do not know are passed over; pins they leave out
// follow in their own order, shown.
void LogicDock::RestoreSettings() {
    // Each tick set below fires itemChanged and so PinsChosen; the flag keeps a half restored list
    // from being written over the stored one.
    restoring_ = true;
    const QVariantMap settings = stored_settings::Read();
    if (settings.contains(orderKey)) {
        const QStringList order = settings.value(orderKey).toStringList();
        const QStringList shown = settings.value(shownKey).toStringList();
        int row = 0;
        for (const QString& name : order) {
            const std::optional<unsigned> pin = PinOfName(name);
            if (!pin) continue;
            // Rows before `row` are already placed, so the search starts after them and a name
            // given twice is passed over the second time. For P3.2 then P1.0, pin 10 moves to row
            // 0, and pin 0, pushed to row 1, is found there and stays.
            for (int at = row; at < pinList_->count(); ++at) {
                if (pinList_->item(at)->data(Qt::UserRole).toUInt() != *pin) continue;
                QListWidgetItem* item = pinList_->takeItem(at);
                pinList_->insertItem(row++, item);
                item->setCheckState(shown.contains(name) ? Qt::Checked : Qt::Unchecked);
                break;
            }
        }
    }
    const int scale = settings.value(scaleKey, static_cast<int>(trace_->scaleIndex())).toInt();
    // A number outside the scales is passed over and the present scale stays.
    if (scale >= 0 && scale < std::ssize(LogicTrace::scales)) trace_->SetScaleIndex(static_cast<std::size_t>(scale));
    if (const std::optional<unsigned> pin = PinOfName(settings.value(triggerPinKey).toString()))
        triggerPin_->setCurrentIndex(static_cast<int>(*pin));
    const int edge = settings.value(triggerEdgeKey, 0).toInt();
    if (edge >= 0 && edge < triggerEdge_->count()) triggerEdge_->setCurrentIndex(edge);
    // Called even if nothing was stored, as no item may have changed and the trace would then have
    // no pins.
    PinsChosen();
    storedScale_ = trace_->scaleIndex();
    restoring_ = false;
}

// Writes all the choices together, whichever of them changed. Hidden pins are listed in the order
// too, so that one ticked again comes back in its old place.
void LogicDock::StoreSettings() {
    storedScale_ = trace_->scaleIndex();
    QStringList order;
    QStringList shown;
    for (int row = 0; row < pinList_->count(); ++row) {
        const QListWidgetItem* item = pinList_->item(row);
        const QString name = PortPinName(item->data(Qt::UserRole).toUInt());
        order << name;
        if (item->checkState() == Qt::Checked) shown << name;
    }
    stored_settings::Store({{orderKey, order},
                            {shownKey, shown},
                            {scaleKey, static_cast<int>(trace_->scaleIndex())},
                            {triggerPinKey, PortPinName(triggerPin_->currentData().toUInt())},
                            {triggerEdgeKey, triggerEdge_->currentIndex()}});
}

void LogicDock::StartRecording() {
    if (recording_) return;
    // The record must run before Restart reads it, and recording_ must be set as well, or the Poll
    // at the end of Restart would do nothing.
    StartPinRecord();
    recording_ = true;
    Restart();
}

void LogicDock::StopRecording() {
    if (!recording_) return;
    poll_.stop();
    // The history stays as it is, so what was recorded can still be looked at until the next
    // Restart.
    StopPinRecord();
    recording_ = false;
}

void LogicDock::MachineStarted() {
    // The new machine may be of another model or have its button on another pin, which changes the
    // names.
    NamePins();
    if (recording_) Restart();
}

void LogicDock::NamePins() {
    for (int row = 0; row < pinList_->count(); ++row) {
        QListWidgetItem* item = pinList_->item(row);
        // A new text would fire itemChanged, and PinsChosen would store settings the user has not
        // touched.
        const QSignalBlocker quiet(pinList_);
        item->setText(LogicPinName(item->data(Qt::UserRole).toUInt(), run_.setup()));
    }
    trace_->SetPins(ChosenPins(), run_.setup());
}

// The history's time 0 is the machine's start, as the debugger counts its
// time, on the clock of the machine as it is set up now; the record's last
// change holds the levels as they stand.
void LogicDock::Restart() {
    const PinRecordPoint now = PinRecordNow();
    // The machine's own clock counts from its start: with the record at 5000 and the machine at
    // 1200 the origin is 3800. The min keeps the unsigned difference from wrapping if the
    // machine's count is the larger.
    const std::uint64_t started = now.clock - std::min(now.clock, MachineClock());
    history_.Restart(started, NanosecondsPerClock(run_.setup().model, run_.setup().crystalHz));
    next_ = now.sequence;
    // Before the Poll below, which would otherwise see a new start and call Restart again without
    // end.
    starts_ = run_.starts();
    // Before Restarted, whose Follow puts the right edge on this clock.
    trace_->SetNow(now.clock);
    triggered_ = false;
    // An armed trigger outlives the new start, but waits from the new time on, as its old one
    // belongs to the run before.
    if (armed_) armed_->after = now.clock;
    trace_->Restarted();
    ShowViewState();
    Poll();
}

void LogicDock::Poll() {
    if (!recording_) return;
    // A start not yet announced through MachineStarted is noticed here, before changes of the new
    // run are mixed into the old history.
    if (run_.starts() != starts_) return Restart();
    const PinChanges found = PinChangesSince(next_);
    next_ = found.next;
    // Changes lost while the dock looked away: what came before them no
    // longer joins on.
    if (found.dropped != 0) history_.Restart(history_.origin(), history_.nanosecondsPerClock());
    history_.Add(found.changes);
    // Before SetNow: a trigger that fires has then ended the following, and the view is not
    // carried on to the newest time first.
    CheckTrigger();
    // Now is kept from falling behind the newest change in the history, which PaintPins would
    // otherwise cut off.
    trace_->SetNow(std::max(PinRecordNow().clock, history_.NewestClock()));
    ShowScrollBar();
}

void LogicDock::Arm(unsigned pin, Edge kind) {
    // Searching starts from the present time, so edges already on the screen do not fire it.
    // Arming again replaces a trigger still waiting.
    armed_ = Trigger{pin, kind, trace_->now()};
    SetStatus(
        tr("Armed: waiting for a %1 edge on %2.").arg(EdgeName(kind), LogicPinName(pin, run_.setup())));
    CheckTrigger();
}

void LogicDock::CheckTrigger() {
    if (!armed_) return;
    const std::optional<std::uint64_t> edge = history_.FirstEdgeAfter(armed_->pin, armed_->kind, armed_->after);
    // With the newest change at 5000 the next search starts after 4999, so 5000 is looked at once
    // more but all before it is not. The max keeps the start from slipping back before the time of
    // arming.
    if (!edge) {
        // The newest change may yet be replaced by another at its time.
        if (const std::uint64_t newest = history_.NewestClock(); newest > 0)
            armed_->after = std::max(armed_->after, newest - 1);
        return;
    }
    // A copy, because armed_ is cleared here and the message still needs the pin and edge.
    // triggered_ is set before FreezeAt, whose viewChanged runs ShowViewState and would otherwise
    // report looking back.
    const Trigger fired = *armed_;
    armed_.reset();
    triggered_ = true;
    trace_->FreezeAt(*edge, true);
    SetStatus(tr("Triggered at %1 (%2 edge on %3).")
                         .arg(TimeText(history_.Seconds(*edge)), EdgeName(fired.kind),
                              LogicPinName(fired.pin, run_.setup())));
}

QString LogicDock::scaleText() const { return scale_->text(); }
QString LogicDock::statusText() const { return statusText_; }
QString LogicDock::cursorText() const { return cursorText_; }

// Elided to the room the dock has: a long message never widens it.
void LogicDock::SetStatus(const QString& text) {
    // Kept whole beside the label, so statusText gives the full message even when the label shows
    // it shortened.
    statusText_ = text;
    status_->SetWholeText(text);
}

void LogicDock::ShowScale() {
    const QString text = ScaleText(LogicTrace::scales[trace_->scaleIndex()]);
    // viewChanged comes with each step of the clock while following, mostly with the scale
    // unchanged.
    if (scale_->text() != text) scale_->setText(text);
}

void LogicDock::ShowCursors() {
    const auto a = trace_->cursorA();
    const auto b = trace_->cursorB();
    if (!a && !b) {
        cursorText_ = tr("Click for cursor A, right-click or shift-click for B.");
        cursors_->SetWholeText(cursorText_);
        return;
    }
    QStringList parts;
    if (a) parts << QStringLiteral("A %1").arg(TimeText(history_.Seconds(*a)));
    if (b) parts << QStringLiteral("B %1").arg(TimeText(history_.Seconds(*b)));
    if (a && b) {
        // B less A, negative if B is the earlier. With A at 0.001 s and B at 0.0015 s the line
        // shows 500.000 µs and 2.000 kHz.
        const double between = history_.Seconds(*b) - history_.Seconds(*a);
        parts << QStringLiteral("B−A %1").arg(SpanText(between));
        // Two cursors at the same time have no frequency; this also avoids dividing by zero.
        if (between != 0) parts << QStringLiteral("1/(B−A) %1").arg(FrequencyText(1 / between));
    }
    cursorText_ = parts.join(QStringLiteral("   "));
    cursors_->SetWholeText(cursorText_);
}

// The bar spans the history from its oldest change to now; its handle is
// the span shown.
void LogicDock::ShowScrollBar() {
    // Without this, setting the bar would call ScrollTo, and its ShowUpTo would end the following
    // at the next poll.
    const QSignalBlocker quiet(scroll_);
    const double oldest = static_cast<double>(history_.OldestClock());
    const double total = static_cast<double>(trace_->now()) - oldest;
    const double span = trace_->Span();
    // Everything fits in the view: an empty range leaves nothing to scroll and keeps the division
    // below from a zero or negative room.
    if (total <= span) {
        scroll_->setRange(0, 0);
        return;
    }
    // The place of the left edge in the room it can move in. With the oldest change at 0, now at
    // 10,000, a span of 2000 and the right edge at 6000, it is 4000 of 8000, or 0.5.
    const double share = std::clamp((trace_->Right() - span - oldest) / (total - span), 0.0, 1.0);
    scroll_->setRange(0, scrollSteps);
    // Qt sizes the handle as the page step over range plus page step: in that example 2500 of
    // 12,500, a fifth, just as the span is a fifth of the history.
    scroll_->setPageStep(std::max(1, static_cast<int>(scrollSteps * span / (total - span))));
    scroll_->setValue(static_cast<int>(std::lround(share * scrollSteps)));
}

void LogicDock::ScrollTo(int value) {
    const double oldest = static_cast<double>(history_.OldestClock());
    const double total = static_cast<double>(trace_->now()) - oldest;
    const double span = trace_->Span();
    if (total <= span) return;
    // The inverse of ShowScrollBar: step 5000 in its example gives 2000 + 5000 * 8000 / 10,000 =
    // 6000. The last step reaches now but does not follow it; that takes Follow or End.
    trace_->ShowUpTo(oldest + span + value * (total - span) / scrollSteps);
}

}  // namespace vardek
