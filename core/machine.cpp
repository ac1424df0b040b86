// The machine record, reset, program memory loading and the instruction step.
#include "core/machine.h"

#include <algorithm>

#include "core/operands.h"
#include "core/run_machine.h"

namespace vardek {

MachineState machine;

namespace {

constexpr std::size_t codeSize = sizeof machine.code;

// NOP and the reserved opcode 0xA5.
unsigned NoOperation(unsigned pc) { return core_detail::Advance(pc, 1); }

void BuildParityTable() {
    for (unsigned value = 0; value < 256; ++value) {
        unsigned ones = 0;
        for (unsigned bit = 0; bit < 8; ++bit) ones += (value >> bit) & 1u;
        machine.parity[value] = static_cast<std::uint8_t>(ones % 2);
    }
}

void BuildOpcodeTable() {
    const core_detail::OpcodeTables tables{machine.opcodes, machine.pcHandlers};
    for (unsigned opcode = 0; opcode < 256; ++opcode) core_detail::Install<NoOperation>(tables, opcode);
    InstallArithmetic(tables);
    InstallDataTransfer(tables);
    InstallLogic(tables);
    InstallProgramFlow(tables);
}

}  // namespace

void InitMachine() { InitMachine(MachineModel::Designed); }

void InitMachine(MachineModel model) {
    BuildParityTable();
    BuildOpcodeTable();
    machine.inService = 0;
    machine.pc = 0x0000;
    if (model == MachineModel::Designed) {
        machine.iram[sfr::P1] = 0xFF;
        machine.iram[sfr::P2] = 0xFF;
        machine.iram[sfr::P3] = 0xFF;
        machine.iram[sfr::IE] = 0x60;
        machine.iram[sfr::IP] = 0xE0;
    } else {
        SetPartResetSfrs();
    }
    ResetModel(model);
}

void SetPartResetSfrs() {
    std::fill(std::begin(machine.iram) + 0x80, std::end(machine.iram), std::uint8_t{0});
    machine.iram[sfr::SP] = 0x07;
    machine.iram[sfr::P1] = 0xFF;
    machine.iram[sfr::P3] = 0xFF;
}

ImageLoadResult LoadCodeBytes(std::span<const std::uint8_t> bytes) {
    if (!ImageFits(bytes.size(), machine.model)) return {ImageLoadResult::Status::TooLongForPart, 0};
    const std::size_t count = std::min(bytes.size(), codeSize);
    std::copy_n(bytes.begin(), count, std::begin(machine.code));
    const auto status = bytes.size() > codeSize ? ImageLoadResult::Status::TooLong : ImageLoadResult::Status::Loaded;
    return {status, count};
}

bool ImageFits(std::size_t imageBytes, MachineModel model) {
    return model == MachineModel::Designed || imageBytes <= partCodeBytes;
}

std::string ImageRefusal(std::size_t imageBytes, MachineModel model) {
    if (ImageFits(imageBytes, model)) return "";
    return "The image is " + std::to_string(imageBytes) +
           " bytes, more than the 2048 bytes of program memory of the AT89C2051.";
}

}  // namespace vardek
