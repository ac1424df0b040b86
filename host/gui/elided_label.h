// A one-line label for a message that may be longer than the room it gets.
#pragma once

#include <QLabel>

namespace vardek {

// Shows as much of its text as fits, with the middle elided, and the whole
// text as its tooltip. It asks for the whole text's width but can shrink to
// almost nothing, so a long message never sets a window's minimum width.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    // Another message, shown as much as fits.
    void SetWholeText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowElided();

    QString wholeText;
};

}  // namespace vardek
