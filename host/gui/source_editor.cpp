#include "host/gui/source_editor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>

namespace vardek {

namespace {

const QColor breakpointDot(200, 30, 30);

}  // namespace

// Paints and takes clicks for its editor, which knows where the lines are.
class SourceMargin : public QWidget {
public:
    explicit SourceMargin(SourceEditor& editor) : QWidget(&editor), editor_(editor) {
        setObjectName(QStringLiteral("breakpointMargin"));
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Click to set or clear a breakpoint on the line"));
    }
    QSize sizeHint() const override { return {editor_.MarginWidth(), 0}; }

protected:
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

void SourceEditor::SetBreakpointLines(std::map<unsigned, bool> lines) {
    if (lines == breakpointLines_) return;
    breakpointLines_ = std::move(lines);
    margin_->update();
}

// Room for the dot and the widest line number.
int SourceEditor::MarginWidth() const {
    const int digits = QString::number(std::max(1, blockCount())).size();
    const QFontMetrics metrics(font());
    return metrics.height() + 4 + metrics.horizontalAdvance(u'9') * std::max(digits, 3) + 6;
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
        if (const auto mark = breakpointLines_.find(line); mark != breakpointLines_.end()) {
            const QRectF circle(2.5, top + 2.5, dot, dot);
            painter.setPen(QPen(breakpointDot, 1.5));
            painter.setBrush(mark->second ? QBrush(breakpointDot) : QBrush(Qt::NoBrush));
            painter.drawEllipse(circle);
        }
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(QRect(0, top, margin_->width() - 4, height), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(line));
        block = block.next();
        top += height;
    }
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
