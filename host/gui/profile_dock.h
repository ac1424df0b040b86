// The Profile dock: where the firmware's time goes, per C function, from the
// instruction counts: self time (sorted, the most first), its share, time
// with callees and calls. Hidden at start-up; counting starts the first
// time it is shown (the run at full speed then takes its counting loop) and
// starts afresh with each image. Drawn a few times a second while shown.
#pragma once

#include <QObject>
#include <QTimer>

class QDockWidget;
class QLabel;
class QMainWindow;
class QMenu;
class QTableWidget;

namespace vardek {

class Debugger;

class ProfileDock : public QObject {
    Q_OBJECT
public:
    ProfileDock(QMainWindow& frame, QMenu& viewMenu, const Debugger& debugger);
    // Counting stops with the window that started it.
    ~ProfileDock() override;
    // A new image runs: its counts start from zero, if counting.
    void ImageStarted();
    QDockWidget& dock() { return *dock_; }
    QTableWidget& table() { return *table_; }
    QString NoteText() const;
    // Brings the table up to date now (the timer does so while shown).
    void Refresh();

private:
    QDockWidget* dock_;
    QLabel* note_;
    QTableWidget* table_;
    const Debugger& debugger_;
    QTimer refresh_;
    bool startedCounting_ = false;
};

}  // namespace vardek
