// Where the firmware's time went, per C function, from the instruction
// counts (core/instruction_counts.h) and the debug file's functions: machine
// cycles on the part, steps on the designed machine.
//
// Self time is the time of the instructions inside the function. Time with
// callees adds, for each call the function made (LCALL, ACALL, or a jump to
// another function's first instruction, as a tail call), the callee's time
// with callees per call, the way gprof shares it out: exact where each call
// of a function takes as long as the next. A call back into a function
// already being added up (recursion) adds nothing more.
//
// Per C line, self time is the time of the instructions of the line (each
// instruction's line as the debugger finds it), and time with callees adds
// the time of the calls made from those instructions, shared out as above.
//
// As text, gprof's flat profile, sorted by self time, then the flat profile
// by line in the same columns, the times each line ran as its calls:
//   Flat profile (machine cycles):
//
//     %   cumulative       self               self      total
//    time      cycles     cycles    calls  per call   per call  name
//   58.72        7030       7030        1   7030.00    7190.00  main
//   ...
//
//   Flat profile by line (machine cycles):
//   ...
//   40.01        4790       4790      100     47.90      47.90  main (doorbell.c:31)
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/instruction_counts.h"
#include "core/machine_state.h"
#include "host/debugger/debug_info.h"

namespace vardek {

struct FunctionProfile {
    std::string name;
    std::uint64_t self = 0;
    std::uint64_t withCallees = 0;
    std::uint64_t calls = 0;  // the times its first instruction began
};

struct LineProfile {
    std::string function;
    std::string file;  // as the debug file names it
    unsigned line = 0;
    std::uint64_t self = 0;
    std::uint64_t withCallees = 0;
    std::uint64_t runs = 0;  // the times its code ran, as coverage counts them

    std::string Name() const;  // "main (doorbell.c:31)"
};

struct Profile {
    std::uint64_t total = 0;  // all the time counted, in functions or not
    std::vector<FunctionProfile> functions;  // by self time, the most first
    std::vector<LineProfile> lines;          // the lines whose code ran, by self time, the most first
};

// `code` is the program memory the counts were taken on.
Profile ProfileOf(const debug_info::DebugInfo& info, const InstructionCounts& counts, MachineModel model,
                  const std::uint8_t* code);

std::string FlatProfileText(const Profile& profile, MachineModel model);

// The flat profile of the counts so far on the machine as it stands.
std::string MachineProfileText(const debug_info::DebugInfo& info);

inline constexpr char profileFileKind[] = "profile";

// MachineProfileText written beside `target` and renamed over it when
// complete; throws OutputFileError naming the profile.
void WriteProfileFile(const std::filesystem::path& target, const debug_info::DebugInfo& info);

}  // namespace vardek
