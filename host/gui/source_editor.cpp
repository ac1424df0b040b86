#include "host/gui/source_editor.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QToolTip>

#include "host/gui/coverage_marks.h"

namespace vardek {

namespace {

const QColor breakpointDot(200, 30, 30);
const QString marginTip = QStringLiteral("Click to set or clear a breakpoint on the line");
constexpr int runStripeWidth = 3;

// Shows `tip` for the help event, or none: the event is taken either way.
bool ShowTip(QEvent* event, QWidget* over, const QString& tip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    if (tip.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(help->globalPos(), tip, over);
    }
    return true;
}

}  // namespace

// Paints and takes clicks for its editor, which knows where the lines are.
class SourceMargin : public QWidget {
public:
    explicit SourceMargin(SourceEditor& editor) : QWidget(&editor), editor_(editor) {
        setObjectName(QStringLiteral("breakpointMargin"));
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {editor_.MarginWidth(), 0}; }

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return QWidget::event(event);
        const QString count = editor_.RunCountTip(editor_.LineAtY(static_cast<QHelpEvent*>(event)->pos().y()));
        return ShowTip(event, this, count.isEmpty() ? marginTip : count + u'\n' + marginTip);
    }
    void paintEvent(QPaintEvent* event) override { editor_.PaintMargin(event); }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) editor_.MarginPressed(event->position().toPoint().y());
    }

private:
    SourceEditor& editor_;
};

SourceEditor::SourceEditor(QWidget* parent) : QPlainTextEdit(parent), margin_(new SourceMargin(*this)) {
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { setViewportMargins(MarginWidth(), 0, 0, 0); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy != 0) {
            margin_->scroll(0, dy);
        } else {
            margin_->update(0, rect.y(), margin_->width(), rect.height());
        }
    });
    setViewportMargins(MarginWidth(), 0, 0, 0);
}

void SourceEditor::SetRunCounts(std::optional<std::map<unsigned, std::uint64_t>> counts) {
    if (counts == runCounts_) return;
    runCounts_ = std::move(counts);
    margin_->update();
}

QString SourceEditor::RunCountTip(unsigned line) const {
    if (!runCounts_) return {};
    const auto count = runCounts_->find(line);
    return count == runCounts_->end() ? QString() : coverage_marks::RanText(count->second);
}

bool SourceEditor::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip || !runCounts_) return QPlainTextEdit::viewportEvent(event);
    return ShowTip(event, viewport(), RunCountTip(LineAtY(static_cast<QHelpEvent*>(event)->pos().y())));
}

void SourceEditor::SetBreakpointLines(std::map<unsigned, bool> lines) {
    if (lines == breakpointLines_) return;
    breakpointLines_ = std::move(lines);
    margin_->update();
}

// Room for the dot, the widest line number and the run mark.
int SourceEditor::MarginWidth() const {
    const int digits = QString::number(std::max(1, blockCount())).size();
    const QFontMetrics metrics(font());
    return metrics.height() + 4 + metrics.horizontalAdvance(u'9') * std::max(digits, 3) + 6 + runStripeWidth;
}

void SourceEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect inside = contentsRect();
    margin_->setGeometry(inside.left(), inside.top(), MarginWidth(), inside.height());
}

void SourceEditor::PaintMargin(QPaintEvent* event) {
    QPainter painter(margin_);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    const int dot = metrics.height() - 4;
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        const auto line = static_cast<unsigned>(block.blockNumber() + 1);
        PaintRunMark(painter, line, top, height);
        if (const auto mark = breakpointLines_.find(line); mark != breakpointLines_.end()) {
            const QRectF circle(2.5, top + 2.5, dot, dot);
            painter.setPen(QPen(breakpointDot, 1.5));
            painter.setBrush(mark->second ? QBrush(breakpointDot) : QBrush(Qt::NoBrush));
            painter.drawEllipse(circle);
        }
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(QRect(0, top, margin_->width() - 4 - runStripeWidth, height),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(line));
        block = block.next();
        top += height;
    }
}

// A line with code: the margin tinted behind its number, and a stripe at
// the margin's edge beside the text, green for run, red for not run.
void SourceEditor::PaintRunMark(QPainter& painter, unsigned line, int top, int height) const {
    if (!runCounts_) return;
    const auto count = runCounts_->find(line);
    if (count == runCounts_->end()) return;
    const bool ran = count->second > 0;
    painter.fillRect(QRect(0, top, margin_->width(), height),
                     ran ? coverage_marks::ranTint : coverage_marks::notRunTint);
    painter.fillRect(QRect(margin_->width() - runStripeWidth, top, runStripeWidth, height),
                     ran ? coverage_marks::ranColour : coverage_marks::notRunColour);
}

unsigned SourceEditor::LineAtY(int y) const {
    const QTextCursor cursor = cursorForPosition(QPoint(0, y));
    if (!cursor.block().isValid()) return 0;
    const QRectF box = blockBoundingGeometry(cursor.block()).translated(contentOffset());
    if (y < box.top() || y >= box.bottom()) return 0;
    return static_cast<unsigned>(cursor.blockNumber() + 1);
}

void SourceEditor::MarginPressed(int y) {
    const QTextCursor cursor = cursorForPosition(QPoint(0, y));
    if (!cursor.block().isValid()) return;
    emit marginClicked(static_cast<unsigned>(cursor.blockNumber() + 1));
}

int SourceEditor::MarginY(unsigned line) const {
    const QTextBlock block = document()->findBlockByNumber(static_cast<int>(line) - 1);
    if (!block.isValid()) return -1;
    const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
    return qRound(box.center().y());
}

}  // namespace vardek
