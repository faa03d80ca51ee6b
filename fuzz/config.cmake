# Configuration file reader of the desktop program (included from
# fuzz/CMakeLists.txt); its display-free sources are built here with the core.
add_executable(fuzz_config ${CMAKE_CURRENT_LIST_DIR}/fuzz_config.cpp
  ${CMAKE_SOURCE_DIR}/host/config.cpp ${CMAKE_SOURCE_DIR}/host/settings.cpp
  ${CMAKE_SOURCE_DIR}/host/commands.cpp ${CMAKE_SOURCE_DIR}/host/keys.cpp)
target_compile_options(fuzz_config PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
target_link_options(fuzz_config PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
target_link_libraries(fuzz_config PRIVATE zorven_core_fuzz)
