// Fitting a tune into the table's 30 keys (60-89) by transposing it: how
// many notes and how much note time each key holds, and the shift that
// folds the least.
#pragma once

#include <array>
#include <cstdint>

namespace melotab {

inline constexpr int kLowestTableKey = 60;
inline constexpr int kHighestTableKey = 89;

// The notes of a table by the key the file gives them, before any
// transposition: how many, and how many ticks they sound.
class KeyUse {
public:
    void add(std::uint8_t fileKey, std::uint64_t ticks);

    std::uint64_t notes() const;
    // The notes that transposed by `semitones` lie outside 60-89 and are folded.
    std::uint64_t foldedNotes(int semitones) const;
    // The ticks of note time that transposed by `semitones` lie inside 60-89.
    std::uint64_t ticksInside(int semitones) const;

    // The shift of at most kTransposeLimit semitones either way that puts the
    // most note time inside 60-89: the best whole octaves first, then the
    // best semitones (up to 11) from there if any note time is still left
    // outside. Ties go to the smaller shift, and then to the lower one.
    int fittingTranspose() const;

private:
    std::array<std::uint64_t, 256> notes_{};
    std::array<std::uint64_t, 256> ticks_{};
};

}  // namespace melotab
