// Output failures brought about in the child process of a death test: a
// file size limit stands for a disk that fills up, and the child ends by
// saying the sentence of the error that stopped the write.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <sys/resource.h>

#include "host/files/replacing_file.h"

namespace vardek {

// No file of this process grows past `bytes`: a write beyond fails with
// EFBIG instead of raising SIGXFSZ.
inline void LimitFileSize(rlim_t bytes) {
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
}

// Runs `write` and ends the process: status 0, with the sentence of the
// OutputFileError that stopped it on standard error, or 1 if none did.
[[noreturn]] inline void ExitWithOutputError(const std::function<void()>& write) {
    try {
        write();
    } catch (const OutputFileError& error) {
        std::fprintf(stderr, "%s", error.what());
        std::exit(0);
    }
    std::exit(1);
}

}  // namespace vardek
