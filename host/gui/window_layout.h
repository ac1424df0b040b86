// The main window's place, size, bars, docks and layout, kept in the settings: put
// back when the window is built, if a run before stored them, and stored
// again whenever it closes. Without stored settings the window keeps its
// first size and layout, and so it does when the stored size and place are
// cut short, smaller than the window can be, or off the screens.
#pragma once

#include <QObject>

class QMainWindow;

namespace vardek {

class LayoutSwitch;

class WindowLayout : public QObject {
    Q_OBJECT
public:
    // Restores `window` now, in the layout of `layouts` it was left in;
    // saves it on every close.
    explicit WindowLayout(QMainWindow& window, LayoutSwitch* layouts = nullptr);

    void Save();
    // False when nothing was stored yet, or the stored size and place do
    // not fit the screens.
    bool Restore();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool RestoreGeometry(const QByteArray& stored);

    QMainWindow& window_;
    LayoutSwitch* layouts_;
};

}  // namespace vardek
