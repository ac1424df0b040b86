// A read-only C source view as an IDE has it: line numbers and a
// breakpoint margin beside the text. A click in the margin asks for the
// breakpoint of that line to be toggled; what is set there is the owner's.
#pragma once

#include <QPlainTextEdit>
#include <map>

namespace vardek {

class SourceEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit SourceEditor(QWidget* parent = nullptr);

    // Line (from 1) to whether a breakpoint there is enabled; a disabled one
    // is drawn hollow.
    void SetBreakpointLines(std::map<unsigned, bool> lines);
    const std::map<unsigned, bool>& breakpointLines() const { return breakpointLines_; }
    QWidget& margin() { return *margin_; }
    // The margin's y of the middle of a line, while it is in view.
    int MarginY(unsigned line) const;

signals:
    void marginClicked(unsigned line);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class SourceMargin;
    int MarginWidth() const;
    void PaintMargin(QPaintEvent* event);
    void MarginPressed(int y);

    QWidget* margin_;
    std::map<unsigned, bool> breakpointLines_;
};

}  // namespace vardek
