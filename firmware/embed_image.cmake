# cmake -DIMAGE=doorbell.bin -DOUTPUT=builtin_firmware.cpp -P embed_image.cmake
# Writes BuiltInFirmwareImage() returning the bytes of IMAGE.
file(READ ${IMAGE} hex HEX)
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}
"// Generated from ${IMAGE}; do not edit.
#include \"host/image/builtin_firmware.h\"

namespace vardek {

namespace {
const std::uint8_t image[] = {
    ${bytes}
};
}  // namespace

std::span<const std::uint8_t> BuiltInFirmwareImage()
{
    return image;
}

}  // namespace vardek
")
