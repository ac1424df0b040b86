#include "converter/note_table.h"

#include "converter/hex_text.h"

namespace melotab {

std::array<std::uint32_t, kNotePeriodEntries> NotePeriodTable()
{
    // The precisions are part of the table: the frequency is a single, the
    // quotient and the product with the semitone ratio are doubles, and the
    // ratio is the double nearest 1.059463094, not the twelfth root of 2.
    constexpr float kDividend = 50000.0f;
    constexpr double kSemitoneRatio = 1.059463094;

    std::array<std::uint32_t, kNotePeriodEntries> periods{};
    float frequency = 261.62558f;  // middle C
    for (std::uint32_t& period : periods) {
        period = static_cast<std::uint32_t>(static_cast<double>(kDividend) / static_cast<double>(frequency));
        frequency = static_cast<float>(static_cast<double>(frequency) * kSemitoneRatio);
    }
    return periods;
}

void WriteNotePeriodTable(std::ostream& out)
{
    int entry = 0;
    for (const std::uint32_t period : NotePeriodTable()) {
        out << "0x" << HexText(period) << ',';
        if (++entry % 10 == 0)
            out << '\n';
    }
    out << "end\n";
}

}  // namespace melotab
