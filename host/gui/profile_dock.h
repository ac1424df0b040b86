// The Profile dock: where the firmware's time goes, per C function or per C
// line, from the instruction counts: self time (sorted, the most first), its
// share, time with callees, and the calls of a function or the times a line
// ran. Hidden at start-up; it joins the users of the counts the first time
// it is shown (the run at full speed then takes its counting loop), and the
// counts start afresh with each image. Drawn a few times a second while
// shown.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <vector>

class QDockWidget;
class QLabel;
class QMainWindow;
class QMenu;
class QTabBar;
class QTableWidget;

namespace vardek {

class Debugger;
struct Profile;

class ProfileDock : public QObject {
    Q_OBJECT
public:
    enum class View { Functions, Lines };

    ProfileDock(QMainWindow& frame, QMenu& viewMenu, const Debugger& debugger);
    // The dock's share of counting ends with the window.
    ~ProfileDock() override;
    // A new image runs (its counts start from zero, if counting).
    void ImageStarted();
    QDockWidget& dock() { return *dock_; }
    QTableWidget& table() { return *table_; }
    QString NoteText() const;
    void ShowView(View view);
    // Brings the table up to date now (the timer does so while shown).
    void Refresh();

private:
    // One row a function or a line: the names first, then the numbers.
    void ShowRows(const QStringList& headers, int names, const std::vector<QStringList>& rows);
    std::vector<QStringList> FunctionRows(const Profile& profile) const;
    std::vector<QStringList> LineRows(const Profile& profile) const;

    QDockWidget* dock_;
    QLabel* note_;
    QTabBar* views_;
    QTableWidget* table_;
    const Debugger& debugger_;
    QTimer refresh_;
    bool joinedCounting_ = false;
};

}  // namespace vardek
