# Steps per second of the debugger's run loop with breakpoints and watches
# set, for the designed model and for a model called through its interface;
# the time of a setBreakpoints request of 95,312 lines through the adapter;
# the demo doorbells with and without the profile.
add_executable(debugger_bench ${CMAKE_CURRENT_LIST_DIR}/debugger_bench.cpp)
target_link_libraries(debugger_bench PRIVATE vardek_debugger vardek_dap benchmark::benchmark)
if(TARGET doorbell_image)
  # The demo doorbell once more from the same tables, with the debug file
  # that names its C functions.
  set(profiled_doorbell ${CMAKE_CURRENT_BINARY_DIR}/profiled_doorbell)
  add_doorbell_compile(${profiled_doorbell} "the profile's benchmark" TABLES ${DEMO_DIR} DEBUG_FILE)
  add_custom_target(profiled_doorbell DEPENDS ${profiled_doorbell}/doorbell.cdb)
  add_dependencies(profiled_doorbell doorbell_image)
  add_dependencies(debugger_bench profiled_doorbell)
  target_compile_definitions(debugger_bench PRIVATE PROFILED_DOORBELL_IHX="${profiled_doorbell}/doorbell.ihx")
endif()

# The time to read a 4 MB SDCC debug file.
add_executable(debug_file_bench ${CMAKE_CURRENT_LIST_DIR}/debug_file_bench.cpp)
target_link_libraries(debug_file_bench PRIVATE vardek_debugger benchmark::benchmark)
