// The machine record, reset, image loading and the instruction step.
#include "machine.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

#include "operands.h"

MachineState machine;

namespace {

constexpr std::size_t codeSize = sizeof machine.code;

// NOP and the reserved opcode 0xA5.
void NoOperation() { core_detail::Advance(1); }

void BuildParityTable() {
    for (unsigned value = 0; value < 256; ++value) {
        unsigned ones = 0;
        for (unsigned bit = 0; bit < 8; ++bit) ones += (value >> bit) & 1u;
        machine.parity[value] = static_cast<std::uint8_t>(ones % 2);
    }
}

void BuildOpcodeTable() {
    std::fill(std::begin(machine.opcodes), std::end(machine.opcodes), NoOperation);
    InstallArithmetic(machine.opcodes);
    InstallDataTransfer(machine.opcodes);
    InstallLogic(machine.opcodes);
    InstallProgramFlow(machine.opcodes);
}

std::filesystem::path HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) return user->pw_dir;
    return ".";
}

}  // namespace

void InitMachine() {
    BuildParityTable();
    BuildOpcodeTable();
    machine.inService = 0;
    machine.pc = 0x0000;
    machine.iram[sfr::P1] = 0xFF;
    machine.iram[sfr::P2] = 0xFF;
    machine.iram[sfr::P3] = 0xFF;
    machine.iram[sfr::IE] = 0x60;
    machine.iram[sfr::IP] = 0xE0;
}

// The drive root of the original machine maps to the home directory.
std::filesystem::path FixedImagePath() { return HomeDirectory() / "i8051" / "C51" / "HEX" / "I892051.TSK"; }

ImageLoadResult LoadCodeImage() { return LoadCodeImage(FixedImagePath()); }

// The file is read whole (one byte past the end of program memory, to tell
// a long file) before anything is copied, so a failed read changes nothing.
ImageLoadResult LoadCodeImage(const std::filesystem::path& path) {
    using Status = ImageLoadResult::Status;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return {error ? Status::Unreadable : Status::Missing, 0, path};
    }
    if (std::filesystem::is_directory(path, error)) return {Status::Unreadable, 0, path};

    std::ifstream file(path, std::ios::binary);
    if (!file) return {Status::Unreadable, 0, path};
    std::vector<char> buffer(codeSize + 1);
    file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (file.bad()) return {Status::Unreadable, 0, path};
    buffer.resize(static_cast<std::size_t>(file.gcount()));

    ImageLoadResult result = LoadCodeBytes({reinterpret_cast<const std::uint8_t*>(buffer.data()), buffer.size()});
    result.path = path;
    return result;
}

ImageLoadResult LoadCodeBytes(std::span<const std::uint8_t> bytes) {
    const std::size_t count = std::min(bytes.size(), codeSize);
    std::copy_n(bytes.begin(), count, std::begin(machine.code));
    const auto status = bytes.size() > codeSize ? ImageLoadResult::Status::TooLong : ImageLoadResult::Status::Loaded;
    return {status, count, {}};
}
