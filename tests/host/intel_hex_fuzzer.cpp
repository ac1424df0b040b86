// libFuzzer target: any bytes as an Intel HEX file. Every input is either
// refused with ImageFileError or decoded to at most 64 KiB of program
// memory; the sanitizers catch any write beyond the image.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/image/image_file.h"

namespace vardek {

namespace {

void Decode(std::string_view text) {
    try {
        if (DecodeIntelHex(text, "fuzz.ihx").size() > programMemoryBytes) __builtin_trap();
    } catch (const ImageFileError&) {}
}

// The text with the last two digits of every record made its right checksum,
// so that mutations of counts, addresses and types reach the decoder's
// address arithmetic instead of stopping at the checksum.
std::string WithRepairedChecksums(std::string text) {
    const auto value = [](char digit) {
        return std::isdigit(static_cast<unsigned char>(digit)) ? digit - '0' : (digit | 0x20) - 'a' + 10;
    };
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::size_t digits = end - start - 1;  // after the ':'
        bool isRecord = text[start] == ':' && end > start + 10 && digits % 2 == 0;
        for (std::size_t i = start + 1; isRecord && i < end; ++i)
            isRecord = std::isxdigit(static_cast<unsigned char>(text[i]));
        if (isRecord) {
            unsigned sum = 0;
            for (std::size_t i = start + 1; i + 2 < end; i += 2) sum += value(text[i]) * 16 + value(text[i + 1]);
            const unsigned checksum = (0x100 - sum % 0x100) & 0xFF;
            text[end - 2] = "0123456789ABCDEF"[checksum >> 4];
            text[end - 1] = "0123456789ABCDEF"[checksum & 15];
        }
        start = end + 1;
    }
    return text;
}

}  // namespace

}  // namespace vardek

using namespace vardek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Decode(text);
    Decode(WithRepairedChecksums(std::string(text)));
    return 0;
}
