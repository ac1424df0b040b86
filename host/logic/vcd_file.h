// The port pins' changes as a Value Change Dump (IEEE 1364), the format
// GTKWave shows and sigrok decodes: one 1-bit wire per pin, p1_0 ... p3_7,
// times in nanoseconds. The file streams: each Collect writes what the pin
// record noted since the last, so that only the record's bounded ring is
// ever held, and it replaces its target only once complete.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/machine_state.h"
#include "core/pin_record.h"
#include "host/logic/pin_clock.h"
#include "host/files/replacing_file.h"

namespace vardek {

class VcdFile {
public:
    // Starts the pin record, or joins it running, and writes the header;
    // the dump's times count from here. Errors are OutputFileError naming
    // the "VCD file" (see ReplacingFile).
    VcdFile(const std::filesystem::path& path, MachineModel model, std::uint32_t crystalHz);
    VcdFile(const VcdFile&) = delete;
    VcdFile& operator=(const VcdFile&) = delete;
    ~VcdFile();  // leaves the pin record, if Complete has not

    // Writes the changes noted since the last call. Called once a slice or
    // once a command, far more often than the record fills its ring.
    void Collect();
    // Collects the rest, leaves the record and completes the file.
    void Complete();
    void Commit();

    static constexpr char kind[] = "VCD file";  // as messages name it

private:
    void Write(const std::string& text);
    void WriteChange(const PinChange& change);
    void Flush();
    void StopRecord();

    ReplacingFile file_;
    double nanosecondsPerClock_;
    bool recording_ = false;             // a user of the pin record
    std::uint64_t origin_ = 0;           // the record's clock at the dump's time 0
    std::uint64_t next_ = 0;             // the first change of the record not yet taken
    std::optional<PinChange> pending_;   // the latest change at the clock last seen, not yet written
    std::optional<PinChange> written_;   // the levels as the file has them
};

}  // namespace vardek
