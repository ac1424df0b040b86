// libFuzzer target: any bytes as a MIDI image, through the checks, the walk
// and both MIDI writers, and as ring-tone text. The sanitizers catch any read
// beyond the image or the text.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>

#include "converter/event_listing.h"
#include "converter/melody_table.h"
#include "converter/midi_walker.h"
#include "converter/ring_tone.h"

namespace melotab {

namespace {

// A sink that gives up past a size: a long note at a fine division is
// written as millions of pieces, which is right but slows the search.
class CappedSink : public std::streambuf {
public:
    CappedSink() { setp(buffer_, buffer_ + sizeof buffer_); }

protected:
    int_type overflow(int_type c) override
    {
        written_ += static_cast<std::size_t>(pptr() - pbase());
        if (written_ > kLimit)
            throw std::length_error("output cap");
        setp(buffer_, buffer_ + sizeof buffer_);
        return traits_type::eq_int_type(c, traits_type::eof()) ? traits_type::not_eof(c)
                                                               : sputc(traits_type::to_char_type(c));
    }

private:
    static constexpr std::size_t kLimit = 1 << 14;
    char buffer_[4096];
    std::size_t written_ = 0;
};

template <typename Write>
void WriteCapped(Write write)
{
    CappedSink sink;
    std::ostream out(&sink);
    out.exceptions(std::ios::badbit);
    try {
        write(out);
    } catch (const std::exception&) {
    }
}

}  // namespace

}  // namespace melotab

using namespace melotab;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The image holds exactly the input, so a read past it is a heap overflow.
    const MidiImage image{std::vector<std::uint8_t>(data, data + size)};
    const int track = size > 0 ? data[size - 1] % 4 : 0;
    // The rules from the byte before: a shift of -48 to 48, a chord rule.
    const std::uint8_t ruleByte = size > 1 ? data[size - 2] : 0;
    const MelodyRules rules{.transpose = ruleByte % 97 - kTransposeLimit,
                            .chords = static_cast<ChordRule>(ruleByte % 3)};
    (void)MidiImageProblem(image, track);
    WriteCapped([&](std::ostream& out) { WriteMelodyTable(image, out, track, rules); });
    WriteCapped([&](std::ostream& out) { WriteEventListing(image, out, track); });

    const std::string text(reinterpret_cast<const char*>(data), size);
    MidiImage ringTone;
    if (!ReadRingTone(text, ringTone))
        WriteCapped([&](std::ostream& out) { WriteMelodyTable(ringTone, out, 0, rules); });
    return 0;
}
