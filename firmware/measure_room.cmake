# cmake -DMEMORY_SUMMARY=doorbell.mem -DTABLE_BYTES=2 -DOUTPUT=demo_doorbell_room.h -P measure_room.cmake
# Reads the program memory line of the linker's memory summary of a doorbell
# built with a table of TABLE_BYTES bytes ("ROM/EPROM/FLASH 0x0000 0x025f
# 608 2048": used bytes, then the part's size) and writes the figures as a
# C++ header: the bytes of code and note table, and the program memory.
file(STRINGS ${MEMORY_SUMMARY} program_line REGEX "^ *ROM/EPROM/FLASH ")
if(NOT program_line MATCHES "ROM/EPROM/FLASH +0x[0-9a-fA-F]+ +0x[0-9a-fA-F]+ +([0-9]+) +([0-9]+)")
  message(FATAL_ERROR "${MEMORY_SUMMARY}: no program memory line like \"ROM/EPROM/FLASH 0x0000 0x025f 608 2048\"")
endif()
set(used ${CMAKE_MATCH_1})
set(size ${CMAKE_MATCH_2})
math(EXPR code "${used} - ${TABLE_BYTES}")
set(text "// Generated from ${MEMORY_SUMMARY}; do not edit.
#pragma once

inline constexpr int kDemoDoorbellProgramBytes = ${size};
inline constexpr int kDemoDoorbellCodeBytes = ${code};  // all but the melody table
")
file(WRITE ${OUTPUT}.new "${text}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
