#include "note_table.h"

#include "hex_text.h"

void WriteNotePeriodTable(std::ostream& out)
{
    // The precisions are part of the table: the frequency is a single, the
    // quotient and the product with the semitone ratio are doubles, and the
    // ratio is the double nearest 1.059463094, not the twelfth root of 2.
    constexpr float kDividend = 50000.0f;
    constexpr double kSemitoneRatio = 1.059463094;
    constexpr int kEntries = 255;

    float frequency = 261.62558f;  // middle C
    for (int entry = 1; entry <= kEntries; ++entry) {
        const double period = static_cast<double>(kDividend) / static_cast<double>(frequency);
        out << "0x" << HexText(static_cast<std::uint32_t>(period)) << ',';
        if (entry % 10 == 0)
            out << '\n';
        frequency = static_cast<float>(static_cast<double>(frequency) * kSemitoneRatio);
    }
    out << "end\n";
}
