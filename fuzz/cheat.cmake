# Cheat-file reader and code decoder fuzz target (included from fuzz/CMakeLists.txt).
add_executable(fuzz_cheat ${CMAKE_CURRENT_LIST_DIR}/fuzz_cheat.cpp)
target_compile_options(fuzz_cheat PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
target_link_options(fuzz_cheat PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
target_link_libraries(fuzz_cheat PRIVATE zorven_core_fuzz)
