#include "host/run/register_display.h"

#include <cstdint>
#include <string>

#include "core/machine_state.h"
#include "host/text/hex_text.h"

namespace vardek {

namespace {

enum class Base { Decimal, Hexadecimal };

struct RowLayout {
    const char* label;
    std::uint8_t address;
    int y;
    Base base;
};

// The last row stands 30 pixels below the third, the others 20 apart.
constexpr RowLayout rowLayouts[] = {
    {"TL0  = ", sfr::TL0, 10, Base::Decimal},
    {"TH0  = ", sfr::TH0, 30, Base::Decimal},
    {"TCON = ", sfr::TCON, 50, Base::Hexadecimal},
    {"P1    = ", sfr::P1, 80, Base::Hexadecimal},
};
constexpr int labelX = 10;
constexpr int valueX = 60;

// Without leading zeros or a prefix: "7", "ff".
std::string ValueText(std::uint8_t value, Base base) {
    return base == Base::Decimal ? std::to_string(value) : HexDigitsOnly(value, 1);
}

}  // namespace

std::array<RegisterRow, 4> RegisterRows() {
    std::array<RegisterRow, 4> rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RowLayout& layout = rowLayouts[i];
        rows[i] = {
            layout.label, {labelX, layout.y}, ValueText(machine.iram[layout.address], layout.base), {valueX, layout.y}};
    }
    return rows;
}

}  // namespace vardek
