# Steps per second of the debugger's run loop with breakpoints and watches
# set, for the designed model and for a model called through its interface;
# the time of a setBreakpoints request of 95,312 lines through the adapter.
add_executable(debugger_bench ${CMAKE_CURRENT_LIST_DIR}/debugger_bench.cpp)
target_link_libraries(debugger_bench PRIVATE vardek_debugger vardek_dap benchmark::benchmark)

# The time to read a 4 MB SDCC debug file.
add_executable(debug_file_bench ${CMAKE_CURRENT_LIST_DIR}/debug_file_bench.cpp)
target_link_libraries(debug_file_bench PRIVATE vardek_debugger benchmark::benchmark)
