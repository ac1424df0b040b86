// How the converter's messages name a file and what went wrong with it:
// one sentence, "Cannot write "out/midi.txt": no space left on device."
#pragma once

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace melotab {

// Empty on success, or the one sentence that says what failed and why.
using FileError = std::optional<std::string>;

inline std::string Quoted(const std::filesystem::path& path)
{
    std::string quoted(1, '"');
    quoted.append(path.string()).push_back('"');
    return quoted;
}

// The system's text for an errno value, as the middle of a sentence.
inline std::string ErrnoText(int error)
{
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// "Cannot <verb> "<path>": <reason>."
inline std::string CannotMessage(const char* verb, const std::filesystem::path& path, const std::string& reason)
{
    return std::string("Cannot ") + verb + ' ' + Quoted(path) + ": " + reason + ".";
}

// What a file that is not a regular file is, for a message: "a FIFO".
inline const char* FileKindText(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a special file";
}

// "a FIFO, not a regular file"
inline std::string NotRegularFileText(mode_t mode)
{
    return std::string(FileKindText(mode)) + ", not a regular file";
}

}  // namespace melotab
