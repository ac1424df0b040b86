# Steps per second of the instruction core as the run loop drives it, both models.
add_executable(core_bench ${CMAKE_CURRENT_LIST_DIR}/core_bench.cpp)
target_link_libraries(core_bench PRIVATE vardek_core benchmark::benchmark)
