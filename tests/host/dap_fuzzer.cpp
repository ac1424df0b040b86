// libFuzzer target: any bytes as what a client writes to vardek --dap, on
// the machine by itself. They go through the framing and the JSON into the
// adapter's requests, whose answers are dropped; the sanitizers catch what
// goes wrong, and a request that runs on after the input has ended (which
// must pause it) fails the run's time limit. The seeds launch frames.ihx
// from the working directory, where the build put it with its debug file.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <thread>

#include "host/dap/debug_adapter.h"
#include "host/run/machine_run.h"

namespace vardek {

namespace {

void WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = ::write(fd, data + done, size - done);
        if (wrote <= 0) return;
        done += static_cast<std::size_t>(wrote);
    }
}

}  // namespace

}  // namespace vardek

using namespace vardek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MachineRun().Start({});  // each input on the designed machine from its reset, as vardek starts
    int input[2];
    if (::pipe(input) != 0) throw std::runtime_error("no pipe");
    const int output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // The client writes on its own, as the pipe takes it.
    std::thread client([&] {
        WriteAll(input[1], data, size);
        ::close(input[1]);
    });
    RunDebugAdapter(input[0], output);
    client.join();
    ::close(input[0]);
    ::close(output);
    return 0;
}
