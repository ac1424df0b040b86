// The AT89C2051's serial line in a render: a file's bytes fed to RXD, and
// the bytes the firmware sent written as text for scripts, each line of
// them after the time its first byte's start bit went out, in seconds from
// reset with 6 decimals: "0.125300 ding".
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/serial_port.h"
#include "host/files/replacing_file.h"

namespace vardek {

// The bytes of a --serial-in file, which the port's queue holds whole: at
// most serialInputKept. Throws RenderError naming the file and the fault.
std::vector<std::uint8_t> ReadSerialInput(const std::filesystem::path& path);

class SerialOutputFile {
public:
    // The file replaces `path` only when Commit succeeds; errors are
    // OutputFileError naming the "serial output file" (see ReplacingFile).
    SerialOutputFile(const std::filesystem::path& path, std::uint32_t crystalHz);
    // Writes what the firmware sent since the last call. Called once a
    // slice, far more often than the port can fill the bytes it keeps.
    void Collect();
    void Complete() { file_.Complete(); }
    void Commit() { file_.Commit(); }

    static constexpr char kind[] = "serial output file";  // as messages name it

private:
    ReplacingFile file_;
    double secondsPerCycle_;
    std::uint64_t next_ = 0;  // the first sent byte not yet written
    bool inLine_ = false;     // the last byte written did not end a line
};

}  // namespace vardek
