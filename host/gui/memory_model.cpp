#include "host/gui/memory_model.h"

#include <QBrush>
#include <QFontDatabase>
#include <algorithm>

#include "host/text/c_literal.h"
#include "host/text/hex_text.h"
#include "host/run/live_debug_session.h"

namespace vardek {

std::optional<std::uint32_t> TypedNumber(const QString& text, std::uint32_t largest, bool bareHex) {
    const std::string typed = text.trimmed().toStdString();
    std::optional<std::uint64_t> value = bareHex ? ParseHexDigits(typed) : std::nullopt;
    if (!value) value = ParseCLiteral(typed);
    if (!value || *value > largest) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

namespace {

// The machine's memory in one array: iram (SFR bytes included), xram, code.
constexpr std::size_t xramAt = sizeof machine.iram;
constexpr std::size_t codeAt = xramAt + sizeof machine.xram;

std::vector<std::uint8_t> SpaceBytes(MemorySpace space) {
    const MemorySpaceInfo info = InfoOf(space);
    std::vector<std::uint8_t> bytes(info.last - info.first + 1);
    for (std::uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = ByteOf(space, info.first + i);
    return bytes;
}

std::vector<std::uint8_t> MachineBytes() {
    std::vector<std::uint8_t> bytes(codeAt + sizeof machine.code);
    std::copy(std::begin(machine.iram), std::end(machine.iram), bytes.begin());
    std::copy(std::begin(machine.xram), std::end(machine.xram), bytes.begin() + xramAt);
    std::copy(std::begin(machine.code), std::end(machine.code), bytes.begin() + codeAt);
    return bytes;
}

std::size_t IndexInMachineBytes(MemorySpace space, std::uint32_t address) {
    switch (space) {
    case MemorySpace::Iram:
    case MemorySpace::Sfr:
        return address & 0xFF;
    case MemorySpace::Xram:
        return xramAt + (address & 0xFFFF);
    case MemorySpace::Code:
        break;
    }
    return codeAt + (address & 0xFFFF);
}

}  // namespace

MemoryModel::MemoryModel(LiveDebugSession& session, QObject* parent) : QAbstractTableModel(parent), session_(session) {}

void MemoryModel::SetSpace(MemorySpace space) {
    beginResetModel();
    space_ = space;
    refreshedBytes_ = SpaceBytes(space_);
    endResetModel();
}

void MemoryModel::NoteStop() {
    atPreviousStop_ = std::move(atLastStop_);
    atLastStop_ = MachineBytes();
    marksStale_ = true;
}

void MemoryModel::Refresh() {
    std::vector<std::uint8_t> bytes = SpaceBytes(space_);
    if (marksStale_ || refreshedWhilePaused_ != session_.paused() || bytes.size() != refreshedBytes_.size()) {
        RowsChanged(0, rowCount() - 1);
    } else {
        // Runs of changed rows, each drawn again as one.
        int first = -1;
        for (int row = 0; row <= rowCount(); ++row) {
            const auto at = static_cast<std::ptrdiff_t>(row) * bytesPerRow;
            const bool changed = row < rowCount() && !std::equal(bytes.begin() + at, bytes.begin() + at + bytesPerRow,
                                                                 refreshedBytes_.begin() + at);
            if (changed && first < 0) first = row;
            if (!changed && first >= 0) {
                RowsChanged(first, row - 1);
                first = -1;
            }
        }
    }
    refreshedBytes_ = std::move(bytes);
    marksStale_ = false;
    refreshedWhilePaused_ = session_.paused();
}

void MemoryModel::RowsChanged(int first, int last) {
    if (first <= last) emit dataChanged(index(first, 0), index(last, columnCount() - 1));
}

std::uint32_t MemoryModel::AddressAt(const QModelIndex& index) const {
    return InfoOf(space_).first + static_cast<std::uint32_t>(index.row() * bytesPerRow + index.column());
}

bool MemoryModel::ChangedSincePreviousStop(std::uint32_t address) const {
    return session_.paused() && !atPreviousStop_.empty() &&
           atPreviousStop_[IndexInMachineBytes(space_, address)] != ByteOf(space_, address);
}

int MemoryModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    const MemorySpaceInfo info = InfoOf(space_);
    return static_cast<int>((info.last - info.first + 1) / bytesPerRow);
}

int MemoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : bytesPerRow + 1; }

QVariant MemoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::FontRole) return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (role == Qt::BackgroundRole || role == Qt::ToolTipRole) return ChangeMark(index, role);
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const std::uint32_t rowStart = InfoOf(space_).first + static_cast<std::uint32_t>(index.row() * bytesPerRow);
    if (index.column() == asciiColumn) {
        QString text;
        for (std::uint32_t i = 0; i < bytesPerRow; ++i) {
            const std::uint8_t byte = ByteOf(space_, rowStart + i);
            text += (byte >= 0x20 && byte < 0x7F) ? QChar(byte) : QChar(u'.');
        }
        return text;
    }
    return QString::fromStdString(HexDigitsOnly(ByteOf(space_, AddressAt(index)), 2));
}

// A changed byte's background, and its tooltip with what it held before.
QVariant MemoryModel::ChangeMark(const QModelIndex& index, int role) const {
    if (index.column() == asciiColumn || !ChangedSincePreviousStop(AddressAt(index))) return {};
    if (role == Qt::BackgroundRole) return QBrush(changedValueColour);
    const std::uint8_t before = atPreviousStop_[IndexInMachineBytes(space_, AddressAt(index))];
    return QStringLiteral("Was %1 at the stop before").arg(QString::fromStdString(HexDigitsOnly(before, 2)));
}

QVariant MemoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) {
        return section == asciiColumn ? QStringLiteral("ASCII") : QString::fromStdString(HexDigitsOnly(static_cast<std::uint64_t>(section), 1));
    }
    const MemorySpaceInfo info = InfoOf(space_);
    return QString::fromStdString(
        HexDigitsOnly(info.first + static_cast<std::uint32_t>(section * bytesPerRow), info.addressDigits));
}

Qt::ItemFlags MemoryModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.column() != asciiColumn && session_.paused()) flags |= Qt::ItemIsEditable;
    return flags;
}

bool MemoryModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || index.column() == asciiColumn) return false;
    if (!session_.paused()) {
        emit editRefused(QStringLiteral("Memory can be changed only while the firmware is paused."));
        return false;
    }
    const std::optional<std::uint32_t> byte = TypedNumber(value.toString(), 0xFF, true);
    if (!byte) {
        emit editRefused(QStringLiteral("'%1' is not a byte; a byte is a number from 00 to ff.").arg(value.toString()));
        return false;
    }
    const std::uint8_t written = static_cast<std::uint8_t>(*byte);
    session_.debugger().WriteMemory(space_, AddressAt(index), std::span(&written, 1));
    emit dataChanged(index, this->index(index.row(), asciiColumn));
    emit edited();
    return true;
}

}  // namespace vardek
