// Which C lines and functions of a program ran, from the instruction counts
// (core/instruction_counts.h) and the program's debug file, as an lcov
// tracefile, the text genhtml turns into its HTML report:
//   TN:doorbell
//   SF:/home/me/bell/doorbell.c        one record per source file
//   FN:12,play_note                    a function's first line
//   FNDA:40,play_note                  the times it was entered
//   FNF:3  FNH:2                       functions found, and hit
//   DA:13,40                           a line and the times its code ran
//   LF:20  LH:17                       lines found, and hit
//   end_of_record
// A line's count is the most times any instruction its records start at
// began: a for loop's line runs its start once and its step each turn.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "core/instruction_counts.h"
#include "host/debugger/debug_info.h"

namespace vardek {

// Line -> the times its code ran.
using LineRunCounts = std::map<unsigned, std::uint64_t>;

// Each C line with code, by file as the debug file names it, with its count
// as the tracefile gives it.
std::map<std::string, LineRunCounts> RunCountsByFile(const debug_info::DebugInfo& info,
                                                     const InstructionCounts& counts);

// The tracefile of test `testName`. Source files are named as the debug
// file names them, those without a folder taken from `sourceFolder` (the
// image's, where SDCC ran).
std::string LcovTracefile(const debug_info::DebugInfo& info, const InstructionCounts& counts,
                          const std::filesystem::path& sourceFolder, const std::string& testName);

// The tracefile of what ran of the program in `image` by the counts so far,
// named after the image, its sources in the image's folder.
std::string ImageCoverage(const debug_info::DebugInfo& info, const std::filesystem::path& image);

// The messages' name for the file.
inline constexpr char coverageFileKind[] = "coverage file";

// Throws OutputFileError when `target` is the image or its debug file,
// which the tracefile (or the profile) is made from.
void RefuseCoverageOverInputs(const std::filesystem::path& target, const std::filesystem::path& image);

// Writes ImageCoverage beside `target` and renames it over it when
// complete; throws OutputFileError naming the coverage file.
void WriteCoverageFile(const std::filesystem::path& target, const std::filesystem::path& image,
                       const debug_info::DebugInfo& info);

}  // namespace vardek
