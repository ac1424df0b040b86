// readMemory and writeMemory, in any of the four memory spaces, the bytes
// in base64.
#include <algorithm>
#include <cstdlib>

#include "host/dap/base64.h"
#include "host/dap/dap_session.h"
#include "host/text/hex_text.h"

namespace vardek::dap {

void Session::ReadMemory(const json& request) {
    NeedLaunched();
    const auto arguments = ArgumentsOf<ReadMemoryArguments>(request);
    const MemorySpace space = arguments.reference.space;
    const MemorySpaceInfo info = InfoOf(space);
    const std::int64_t first = arguments.reference.address + arguments.offset;
    if (first < info.first || first > info.last) {
        const std::string sign = first < 0 ? "-" : "";
        const std::string address = sign + HexText(static_cast<std::uint32_t>(std::abs(first)), info.addressDigits);
        Refuse("The address " + address + " is outside " + std::string(info.name) + ", which runs from " +
               HexText(info.first, info.addressDigits) + " to " + HexText(info.last, info.addressDigits) + ".");
    }
    const std::int64_t readable = std::min<std::int64_t>(arguments.count, info.last - first + 1);
    const std::vector<std::uint8_t> bytes =
        debugger_.ReadMemory(space, static_cast<std::uint32_t>(first), static_cast<std::size_t>(readable));
    Respond(request, {{"address", ReferenceText(space, static_cast<std::uint32_t>(first))},
                      {"data", Base64(bytes)},
                      {"unreadableBytes", arguments.count - readable}});
}

void Session::WriteMemory(const json& request) {
    NeedLaunched();
    const auto arguments = ArgumentsOf<WriteMemoryArguments>(request);
    const MemorySpace space = arguments.reference.space;
    const std::int64_t first = arguments.reference.address + arguments.offset;
    if (first < 0) Refuse("The address is below the start of " + std::string(InfoOf(space).name) + ".");
    debugger_.WriteMemory(space, static_cast<std::uint32_t>(first), arguments.data);
    Respond(request, {{"bytesWritten", arguments.data.size()}});
}

}  // namespace vardek::dap
