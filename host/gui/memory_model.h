// One memory space of the machine as a table: 16 bytes a row in hex, then
// the row as ASCII. Bytes are editable while the session is paused.
#pragma once

#include <QAbstractTableModel>

#include "host/debugger/memory_space.h"

namespace vardek {

class LiveDebugSession;

class MemoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int bytesPerRow = 16;
    static constexpr int asciiColumn = bytesPerRow;

    explicit MemoryModel(LiveDebugSession& session, QObject* parent = nullptr);

    void SetSpace(MemorySpace space);
    MemorySpace space() const { return space_; }
    // The machine has moved on: every shown byte may have changed.
    void Refresh();
    std::uint32_t AddressAt(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // A byte could not be written: why, in one sentence.
    void editRefused(const QString& why);

private:
    LiveDebugSession& session_;
    MemorySpace space_ = MemorySpace::Iram;
};

// A number typed by the user as a C literal (31, 0x1f, 037), or as bare hex
// digits where `bareHex` says so; none unless it lies from 0 to `largest`.
std::optional<std::uint32_t> TypedNumber(const QString& text, std::uint32_t largest, bool bareHex = false);

}  // namespace vardek
