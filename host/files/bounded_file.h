// Reading a whole file of bounded size: only regular files, never more than
// one byte past the limit, so that a device, a FIFO or a file that keeps
// growing cannot hang the reader or fill memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace vardek {

// What is wrong, as the end of a sentence about the file: "does not exist",
// "is a directory, not a file", "<limitProblem> (123456 bytes)".
class FileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole file, which must be a regular file (symlinks followed) of at
// most sizeLimit bytes; a larger one throws FileReadError with
// `limitProblem` and its size.
std::string ReadBoundedFile(const std::filesystem::path& path, std::size_t sizeLimit, const std::string& limitProblem);

}  // namespace vardek
