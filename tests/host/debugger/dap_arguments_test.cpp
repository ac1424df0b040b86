// The adapter's arguments as the requests read them: memory references,
// the bytes a data breakpoint may watch, and the first wrong argument of a
// request named in its refusal.
#include <gtest/gtest.h>

#include "host/dap/dap_arguments.h"

namespace vardek {

namespace {

using dap::json;

TEST(DapArgumentsTest, DataBreakpointsWatchOnlyBytesOfIramOrTheSfrs) {
    const struct {
        const char* reference;
        std::optional<std::uint8_t> byte;
    } cases[] = {
        {"sfr:0x90", 0x90}, {"iram:0x30", 0x30}, {"0x42", 0x42},        {"0xff", 0xFF},
        {"0x100", {}},      {"iram:0x1234", {}}, {"xram:0x0010", {}}, {"code:0x0010", {}},
        {"P1", {}},         {"sfr:", 0x80},
    };
    for (const auto& c : cases) EXPECT_EQ(dap::DataByteReference(c.reference), c.byte) << c.reference;
}

TEST(DapArgumentsTest, ARequestIsRefusedForItsFirstWrongArgument) {
    const auto refusal = [](const char* arguments) -> std::string {
        try {
            dap::ArgumentsOf<dap::ReadMemoryArguments>({{"arguments", json::parse(arguments)}});
        } catch (const dap::RequestError& error) {
            return error.what();
        }
        return "taken";
    };
    EXPECT_EQ(refusal(R"({"memoryReference": "iram", "count": 16})"), "taken");
    EXPECT_EQ(refusal(R"({"count": 16})"), "The argument 'memoryReference' is missing.");
    EXPECT_EQ(refusal(R"({"memoryReference": "rom:0x10", "count": -1})"),
              "The memory reference 'rom:0x10' names no memory; say iram, sfr, xram or code, as in sfr:0x90.");
    EXPECT_EQ(refusal(R"({"memoryReference": "iram", "offset": 1.5, "count": 1})"),
              "The argument 'offset' is not a whole number.");
    EXPECT_EQ(refusal(R"({"memoryReference": "iram", "count": 18446744073709551615})"),
              "The argument 'count' is 18446744073709551615, outside 0 to 65536.");
    EXPECT_THROW(dap::ArgumentsOf<dap::ReadMemoryArguments>({{"arguments", json::array()}}), dap::RequestError);
}

}  // namespace

}  // namespace vardek
