# The host's costs: one slice without a sound device, a minute rendered to a
# WAV file, and the processor share of real-time running.
add_executable(host_bench ${CMAKE_CURRENT_LIST_DIR}/host_bench.cpp)
target_link_libraries(host_bench PRIVATE vardek_program vardek_sdl_sound benchmark::benchmark)
