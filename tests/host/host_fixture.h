// Shared pieces of the host's tests: a clock the test moves by hand,
// hand-assembled MCS-51 firmware, scratch folders and windowless runs.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <span>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/sound/sound_device.h"
#include "tests/support/child_process.h"

namespace vardek {

// Time stands still unless the test moves it; every reading may advance it
// by `stepPerRead`, and sleeping jumps straight to the wake-up time (the
// next sleep only: `lateWakeUp` after it).
class ManualClock final : public Clock {
public:
    ClockTime Now() override {
        ++reads;
        return ClockTime(now.fetch_add(stepPerRead.load()));
    }
    void SleepUntil(ClockTime when) override {
        ++sleeps;
        const std::int64_t wakeUp = when.count() + lateWakeUp.exchange(0);
        std::int64_t current = now.load();
        while (current < wakeUp && !now.compare_exchange_weak(current, wakeUp)) {}
    }
    // The earliest time at which a device started at time 0 has played `samples`.
    static std::int64_t TimeOfSample(std::uint64_t samples) {
        return static_cast<std::int64_t>(std::ceil(static_cast<double>(samples) * 1e9 / loopSampleRate));
    }
    void SetPlayed(std::uint64_t samples) { now = TimeOfSample(samples); }

    std::atomic<std::int64_t> now{0};
    std::atomic<std::int64_t> stepPerRead{0};
    std::atomic<std::int64_t> lateWakeUp{0};
    std::atomic<int> sleeps{0};
    std::atomic<int> reads{0};
};

// Keeps everything the device hands on.
class RecordingSink final : public AudioSink {
public:
    bool Play(std::span<const std::uint8_t> samples) override {
        std::lock_guard lock(mutex);
        played.insert(played.end(), samples.begin(), samples.end());
        return true;
    }
    std::optional<QueueLevel> Level() override { return std::nullopt; }
    std::vector<std::uint8_t> Played() {
        std::lock_guard lock(mutex);
        return played;
    }

    std::mutex mutex;
    std::vector<std::uint8_t> played;
};

// Encodings from the MCS-51 instruction set.
namespace asm51 {
inline constexpr std::uint8_t NOP = 0x00;
inline constexpr std::uint8_t P1_2 = 0x92;  // bit address of the speaker pin
inline constexpr std::uint8_t P1_7 = 0x97;  // bit address of the bell button
inline std::vector<std::uint8_t> ClrBit(std::uint8_t bit) { return {0xC2, bit}; }
inline std::vector<std::uint8_t> SetbBit(std::uint8_t bit) { return {0xD2, bit}; }
inline const std::vector<std::uint8_t> loopForever = {0x80, 0xFE};  // SJMP $
}  // namespace asm51

// While the bell button is held, a square wave on P1.2 with 207 steps per
// period (about 4,687 Hz); while it is released, P1.2 stays high.
inline const std::vector<std::uint8_t> toneWhilePressedFirmware = {
    0xD2, 0x92,        // 0000 wait:  SETB P1.2
    0x20, 0x97, 0xFB,  // 0002        JB   P1.7, wait
    0xC2, 0x92,        // 0005        CLR  P1.2
    0x7F, 100,         // 0007        MOV  R7, #100
    0xDF, 0xFE,        // 0009        DJNZ R7, $
    0xD2, 0x92,        // 000B        SETB P1.2
    0x7F, 100,         // 000D        MOV  R7, #100
    0xDF, 0xFE,        // 000F        DJNZ R7, $
    0x80, 0xED,        // 0011        SJMP wait
};

// Copies the bell button (P1.7) to the speaker (P1.2) for ever, so every
// sample says whether the firmware saw the button pressed (110) or not (128).
inline const std::vector<std::uint8_t> buttonToSpeakerFirmware = {
    0xA2, 0x97,  // 0000 loop: MOV  C, P1.7
    0x92, 0x92,  // 0002       MOV  P1.2, C
    0x80, 0xFA,  // 0004       SJMP loop
};

// A scratch folder removed again when the test ends.
class TemporaryFolder {
public:
    TemporaryFolder() {
        path_ = std::filesystem::temp_directory_path() /
                ("vardek_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path Write(const std::string& name, const std::string& content) const {
        const std::filesystem::path file = path_ / name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

private:
    std::filesystem::path path_;
    static inline int counter_ = 0;
};

// A program (vardek) started where no window can open: no display, Qt's
// platform "none"; its standard error joined to its output.
inline test_support::Command WindowlessCommand(std::vector<std::string> args) {
    test_support::Command command(std::move(args));
    command.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"};
    command.setEnvironment = {"QT_QPA_PLATFORM=none"};
    command.joinOutput = true;
    return command;
}

inline std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace vardek
