// The keys of the bell: wherever the keyboard is in the main window, its
// docks and tables and its floating toolbars and docks included, a key held
// presses the bell button and its release lets it go.
#pragma once

#include <QObject>

class QKeyEvent;
class QMainWindow;
class QWidget;

namespace vardek {

class BellButton;

// A key that presses the bell, as opposed to a modifier held alone, a key
// bound to one of `frame`'s commands (enabled or not) and what is typed with
// Alt, which belongs to the menu bar.
bool IsBellKey(const QWidget& frame, const QKeyEvent& event);

// Watches the application's key and focus events for `frame`'s windows.
// Not the bell's: a field that takes text (a line edit, a spin box, a cell
// being edited) and the menu bar. The button is let go at once when the
// keyboard leaves for a dialog, a menu or another window, since the held
// key's release will go there.
class BellKeys : public QObject {
    Q_OBJECT
public:
    BellKeys(QMainWindow& frame, BellButton& button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void KeyPressed(const QWidget& receiver, const QKeyEvent& event);
    void KeyReleased(const QKeyEvent& event);
    void FocusMoved(const QWidget* now);
    bool IsFramesWindow(const QWidget& widget) const;

    QMainWindow& frame_;
    BellButton& button_;
};

}  // namespace vardek
