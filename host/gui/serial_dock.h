// The Serial dock: what the AT89C2051's firmware sent on its serial port,
// as a terminal's text (unprintable bytes as "\xNN") or as hex rows, the
// rate and frame it uses, and a line whose text goes to RXD at the
// firmware's own rate. Hidden at start-up, it shows itself at the first
// byte the firmware sends; the designed machine has no port, and never
// shows it by itself.
#pragma once

#include <QDockWidget>
#include <QElapsedTimer>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace vardek {

class MachineRun;

enum class SerialView { Text, Hex };

// The rows a terminal shows of a byte stream, built as the bytes come: a
// row is shown once it is closed, the open last one again as it grows, so
// that a line end split between two deliveries ("\r", then "\n") still
// ends the line. Text rows end at "\n" or "\r\n", or after longestTextRow
// bytes, so that output without line ends costs no more per byte as it
// goes on; hex rows hold bytesPerDumpRow bytes each, after their number.
class SerialRows {
public:
    static constexpr std::size_t longestTextRow = 512;

    // `firstNumber` numbers the first byte to come, for the hex rows.
    explicit SerialRows(SerialView view, std::uint64_t firstNumber = 0)
        : view_(view), openNumber_(firstNumber) {}

    // The open row as it reads with `bytes`, then every row they start; the
    // last is the open one, empty when the bytes closed every row.
    std::vector<std::string> Add(std::span<const std::uint8_t> bytes);

private:
    std::size_t ClosedLength(std::size_t start) const;
    std::string Shown(std::span<const std::uint8_t> row, std::uint64_t number) const;

    SerialView view_;
    std::vector<std::uint8_t> open_;  // the bytes of the open row
    std::uint64_t openNumber_;        // the number of its first byte
};

class SerialDock : public QDockWidget {
    Q_OBJECT
public:
    // Watches `run`'s machine, which outlives the dock.
    explicit SerialDock(const MachineRun& run, QWidget* parent = nullptr);

    // Takes what the firmware sent since the last poll, while the dock is
    // shown; hidden, it only looks for the first byte, to show itself. The
    // window's running refresh calls Poll, which brings the view up to date
    // at most viewsPerSecond times a second (a terminal scrolled at every
    // line costs more than all else in the window); a stop calls
    // PollAtOnce.
    static constexpr int viewsPerSecond = 10;
    void Poll() { Refresh(false); }
    void PollAtOnce() { Refresh(true); }

    // The name of a pseudo-terminal joined to the port, beside the rate.
    void ShowPseudoTerminal(const QString& name);

    QString terminalText() const;
    QString rateText() const;
    bool warnsOfTheRate() const;

private:
    void Refresh(bool atOnce);
    bool Showing() const;
    void ShowAtTheFirstByte();
    void ShowNoPort();
    void TakeNewBytes();
    void Keep(std::span<const std::uint8_t> bytes);
    void DropOldest(std::size_t count);
    void ShowUnshown();
    void ShowRows(const std::vector<std::string>& rows);
    void Rebuild();
    SerialView View() const;
    void ShowRate();
    void ShowDropped();
    void ShowWaiting();
    void ShowTerminal();
    void Clear();
    void Send();
    QString WaitingText() const;

    QWidget* BuildRateRow();
    QWidget* BuildInputRow();

    const MachineRun& run_;
    bool mayShowItself_ = true;  // until the dock is first shown, by itself or by the user
    std::uint64_t seenStarts_;   // the run's starts() the taken bytes belong to
    std::uint64_t taken_ = 0;    // the number of the port's next byte to take
    // The last bytes taken since Clear, at most what the port keeps; the
    // ones before them are dropped, and `keptFrom_` counts them.
    std::deque<std::uint8_t> kept_;
    std::uint64_t keptFrom_ = 0;
    std::vector<std::uint8_t> unshown_;  // the last of them, not in the view yet
    QElapsedTimer viewedAt_;             // when the view was last brought up to date
    SerialRows rows_{SerialView::Text};

    QLabel* rate_ = nullptr;
    QLabel* warningIcon_ = nullptr;
    QLabel* warning_ = nullptr;
    QLabel* pseudoTerminal_ = nullptr;
    QCheckBox* hex_ = nullptr;
    QLabel* dropped_ = nullptr;
    QPlainTextEdit* terminal_ = nullptr;
    QLineEdit* input_ = nullptr;
    QComboBox* lineEnding_ = nullptr;
    QLabel* status_ = nullptr;
    QString refusal_;  // why the last line was not sent, until the line is edited
};

}  // namespace vardek
