// Keys for the bell from a window other than the main one.
#pragma once

#include <QObject>

class QWidget;

namespace vardek {

// While `source` is a window of its own (a floating toolbar is one), the key
// presses and releases that reach that window go to `target`'s key
// handlers, so that the keys ring the bell whichever window is active.
class KeyForwarder : public QObject {
    Q_OBJECT
public:
    KeyForwarder(QWidget& source, QWidget& target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WatchSourceWindow();

    QWidget& source;
    QWidget& target;
};

}  // namespace vardek
