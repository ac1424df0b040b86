#include "host/render/serial_files.h"

#include <span>
#include <string>

#include "host/files/bounded_file.h"
#include "host/render/headless_render.h"
#include "host/text/seconds_text.h"

namespace vardek {

namespace {

constexpr unsigned crystalPeriodsPerCycle = 12;

}  // namespace

std::vector<std::uint8_t> ReadSerialInput(const std::filesystem::path& path) {
    try {
        const std::string bytes = ReadBoundedFile(path, serialInputKept, "is larger than the 1 MiB the port queues");
        return {bytes.begin(), bytes.end()};
    } catch (const FileReadError& error) {
        throw RenderError("The serial input file \"" + path.string() + "\" " + error.what() + ".");
    }
}

SerialOutputFile::SerialOutputFile(const std::filesystem::path& path, std::uint32_t crystalHz)
    : file_(path, kind), secondsPerCycle_(crystalPeriodsPerCycle / static_cast<double>(crystalHz)) {}

void SerialOutputFile::Collect() {
    const SerialOutput sent = SerialSentSince(next_);
    next_ = sent.next;
    std::string text;
    for (const SentByte& byte : sent.bytes) {
        if (!inLine_) text += SecondsText(static_cast<double>(byte.startCycle) * secondsPerCycle_) + " ";
        text += static_cast<char>(byte.value);
        inLine_ = byte.value != '\n';
    }
    file_.Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace vardek
