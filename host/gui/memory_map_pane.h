// The Memory Map dock's contents: the internal RAM byte by byte as SDCC's
// linker laid it out (register banks, bit area, data, idata, stack, free),
// the stack pointer against the top of RAM, and the code used against the
// part's room with the largest functions, from the files SDCC writes beside
// the image.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>

#include "host/debugger/memory_map.h"

class QLabel;
class QTableWidget;

namespace vardek {

class RamGrid;

class MemoryMapPane : public QWidget {
    Q_OBJECT
public:
    explicit MemoryMapPane(QWidget* parent = nullptr);

    // The linker's layout of the image now running, or why there is none
    // (`problem`: no summary beside the image, or one that cannot be read).
    // `ramTop` is the last byte of internal RAM: 0x7F on the part, 0xFF on
    // the designed machine.
    void ShowMap(const std::optional<MemoryMap>& map, const QString& problem, unsigned ramTop);
    // SP now and the deepest it has been since reset; drawn only when they moved.
    void ShowStackPointer(std::uint8_t sp, std::uint8_t deepest);

    QString SummaryText() const;
    QString StackText() const;
    int FunctionRows() const;

private:
    void UpdateStackText();

    QLabel* summary_;
    QLabel* legend_;
    QLabel* stack_;
    QLabel* code_;
    RamGrid* grid_;
    QTableWidget* functions_;
    std::optional<MemoryMap> map_;
    unsigned ramTop_ = 0x7F;
    std::optional<std::uint8_t> sp_;
    std::uint8_t deepest_ = 0;
};

}  // namespace vardek
