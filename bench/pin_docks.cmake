# What the Scope, Notes and Logic docks cost the window's thread per update.
if(TARGET vardek_gui)
  add_executable(pin_docks_bench ${CMAKE_CURRENT_LIST_DIR}/pin_docks_bench.cpp)
    target_link_libraries(pin_docks_bench PRIVATE vardek_gui vardek_logic benchmark::benchmark)
endif()
