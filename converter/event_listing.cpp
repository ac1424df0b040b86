#include "converter/event_listing.h"

#include <array>
#include <string>

#include "converter/hex_text.h"
#include "converter/midi_walker.h"

namespace melotab {

namespace {

// Every note event gives a line; nothing tracks which notes sound.
class EventListingWriter final : public MidiNoteHandler {
public:
    EventListingWriter(std::ostream& out, int timeUnit) : out_(out), timeUnit_(timeUnit) {}

    void onNoteOn(std::int32_t tick, std::uint8_t key) override
    {
        noteStart_[key] = tick;
        // The test is in ticks, so a pause line may carry the value 0.
        if (tick - lastRelease_ > 1)
            out_ << tick << " Pause  " << HexText(static_cast<std::uint32_t>(unitsSince(lastRelease_, tick))) << '\n';
        out_ << tick << " Note  On* " << HexText(key) << '\n';
    }

    void onNoteOff(std::int32_t tick, std::uint8_t key) override
    {
        lastRelease_ = tick;
        out_ << tick << " Note   " << HexText(key) << " Duiration " << unitsSince(noteStart_[key], tick) << '\n';
    }

private:
    int unitsSince(std::int32_t start, std::int32_t tick) const { return (tick - start) / timeUnit_; }

    std::ostream& out_;
    const int timeUnit_;
    std::array<std::int32_t, 256> noteStart_{};  // a key's latest note-on, never cleared
    std::int32_t lastRelease_ = 0;
};

}  // namespace

void WriteEventListing(const MidiImage& image, std::ostream& out, int track)
{
    const MidiWalker walker(image, track);
    EventListingWriter writer(out, walker.timeUnit());
    walker.walk(writer);
}

}  // namespace melotab
