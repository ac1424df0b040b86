// One memory space of the machine as a table: 16 bytes a row in hex, then
// the row as ASCII. Bytes are editable while the session is paused, and
// those that changed since the stop before are marked, as the Registers
// dock marks changed registers.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <vector>

#include "host/debugger/memory_space.h"

namespace vardek {

class LiveDebugSession;

// The background of a register or memory byte changed since the stop before.
inline const QColor changedValueColour(255, 220, 120);

class MemoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int bytesPerRow = 16;
    static constexpr int asciiColumn = bytesPerRow;

    explicit MemoryModel(LiveDebugSession& session, QObject* parent = nullptr);

    void SetSpace(MemorySpace space);
    MemorySpace space() const { return space_; }
    // The machine has just stopped: changes are measured from here on.
    void NoteStop();
    // The machine has moved on: the rows whose bytes or marks changed since
    // the last refresh are drawn again, and no others.
    void Refresh();
    std::uint32_t AddressAt(const QModelIndex& index) const;
    // The byte at `address` of the shown space, while paused, differs from
    // what it held at the stop before the last; none before two stops.
    bool ChangedSincePreviousStop(std::uint32_t address) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // A byte could not be written: why, in one sentence.
    void editRefused(const QString& why);
    // A byte was written from the table.
    void edited();

private:
    QVariant ChangeMark(const QModelIndex& index, int role) const;
    void RowsChanged(int first, int last);

    LiveDebugSession& session_;
    MemorySpace space_ = MemorySpace::Iram;
    // Every space's bytes at the last two stops: iram, then xram, then code.
    std::vector<std::uint8_t> atPreviousStop_;
    std::vector<std::uint8_t> atLastStop_;
    // The shown space's bytes at the last refresh, and whether its marks
    // may have changed since (a stop, or a run begun or ended).
    std::vector<std::uint8_t> refreshedBytes_;
    bool marksStale_ = true;
    bool refreshedWhilePaused_ = false;
};

// A number typed by the user as a C literal (31, 0x1f, 037), or as bare hex
// digits where `bareHex` says so; none unless it lies from 0 to `largest`.
std::optional<std::uint32_t> TypedNumber(const QString& text, std::uint32_t largest, bool bareHex = false);

}  // namespace vardek
