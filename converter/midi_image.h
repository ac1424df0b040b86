// A Standard MIDI File held whole in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace melotab {

struct MidiImage {
    std::vector<std::uint8_t> bytes;
    std::size_t size() const { return bytes.size(); }
};

}  // namespace melotab
