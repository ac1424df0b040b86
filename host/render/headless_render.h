// vardek --render: the firmware's sound rendered to a WAV file with no
// window, sound device or clock. Slices run back to back, exactly as the
// live loop runs them, and the same inputs always give the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "host/image/firmware_image.h"
#include "host/run/machine_setup.h"
#include "host/files/replacing_file.h"
#include "host/run/slice_stepper.h"

namespace vardek {

// The longest render, and the latest press time: the sizes in a WAV file's
// header are 32-bit.
inline constexpr double maxRenderSeconds = 86400;

// The bell button held from `start` to `end` seconds of emulated time.
struct ButtonPress {
    double start;
    double end;
};

struct RenderRequest {
    double seconds = 0;  // rounded up to whole 20 ms slices
    std::vector<ButtonPress> presses;
    MachineSetup machine{};
    // Bytes the far end sends on the AT89C2051's RXD from 0 s, one after
    // another at the firmware's rate while REN is set.
    std::vector<std::uint8_t> serialInput{};
};

// The AT89C2051's serial line to and from files: bytes fed to RXD, and the
// bytes the firmware sent (see serial_files.h).
struct SerialFiles {
    std::optional<std::filesystem::path> input;
    std::optional<std::filesystem::path> output;
};

class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using SliceSamples = std::span<const std::uint8_t, samplesPerSlice>;

// Watches a render as it goes: each slice with the machine as the slice
// left it, and then the end, before any output replaces its target.
class RenderWatcher {
public:
    virtual ~RenderWatcher() = default;
    virtual void Slice(SliceSamples samples) = 0;
    // Throws RenderError to stop the render with nothing written.
    virtual void Finish() = 0;
};

// How many slices cover `seconds`. Throws RenderError for a time outside 0 to
// maxRenderSeconds.
std::uint64_t SlicesFor(double seconds);

// Starts the machine of `request.machine` as at power-on with `image` (which
// must fit it, ImageRefusal in machine.h) in program memory and runs
// the slices, handing each slice's 882 samples to `consume` in order. Key
// presses and releases take effect between slices, as key messages do:
// before slice n, which starts at n x 20 ms. The button is held in every
// slice that some press covers, whatever their order and overlaps. Throws
// RenderError for a time outside 0 to maxRenderSeconds.
void RenderSlices(const FirmwareImage& image, const RenderRequest& request,
                  const std::function<void(SliceSamples)>& consume);

// The whole render into a WAV file (8-bit unsigned mono 44,100 Hz) and,
// given `tonesOutput`, the tones heard into that file (see tones_file.h),
// and given `serial`, the bytes of its input fed to RXD and the bytes sent
// into its output, and given `vcdOutput`, the pins' changes as a Value
// Change Dump (see vcd_file.h). All the outputs are on the disk before any replaces its
// target, so that a failure to write one leaves every target as it was.
// Two outputs that are one file, or an output that is the image's own file
// or the serial input, are refused before anything is written. Throws
// OutputFileError naming the file that cannot be written, and RenderError
// for a serial input that cannot be read or from `watcher`.
void RenderToWav(const FirmwareImage& image, const RenderRequest& request, const std::filesystem::path& output,
                 const std::optional<std::filesystem::path>& tonesOutput = std::nullopt,
                 const SerialFiles& serial = {}, RenderWatcher* watcher = nullptr,
                 const std::optional<std::filesystem::path>& vcdOutput = std::nullopt);

}  // namespace vardek
