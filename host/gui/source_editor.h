// A read-only C source view as an IDE has it: line numbers and a
// breakpoint margin beside the text, and, when asked, each line with code
// marked in the margin as run or not run, its count on hover. A click in
// the margin asks for the breakpoint of that line to be toggled; what is
// set there is the owner's.
#pragma once

#include <QPlainTextEdit>
#include <cstdint>
#include <map>
#include <optional>

namespace vardek {

class SourceEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit SourceEditor(QWidget* parent = nullptr);

    // Line (from 1) to whether a breakpoint there is enabled; a disabled one
    // is drawn hollow.
    void SetBreakpointLines(std::map<unsigned, bool> lines);
    const std::map<unsigned, bool>& breakpointLines() const { return breakpointLines_; }
    // Line (from 1) to the times its code ran, the lines without code left
    // out; none: no marks.
    void SetRunCounts(std::optional<std::map<unsigned, std::uint64_t>> counts);
    // What hovering over the line says of its count; empty for a line
    // without code or with no marks shown.
    QString RunCountTip(unsigned line) const;
    QWidget& margin() { return *margin_; }
    // The margin's y of the middle of a line, while it is in view.
    int MarginY(unsigned line) const;

signals:
    void marginClicked(unsigned line);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class SourceMargin;
    int MarginWidth() const;
    void PaintMargin(QPaintEvent* event);
    void MarginPressed(int y);
    // The line (from 1) at the height y of the text, 0 past its end.
    unsigned LineAtY(int y) const;
    void PaintRunMark(QPainter& painter, unsigned line, int top, int height) const;

    QWidget* margin_;
    std::map<unsigned, bool> breakpointLines_;
    std::optional<std::map<unsigned, std::uint64_t>> runCounts_;
};

}  // namespace vardek
