# Boards of the selection tables under a fuzzed program (included from fuzz/CMakeLists.txt).
add_executable(fuzz_boards ${CMAKE_CURRENT_LIST_DIR}/fuzz_boards.cpp)
target_compile_options(fuzz_boards PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
target_link_options(fuzz_boards PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
target_link_libraries(fuzz_boards PRIVATE zorven_core_fuzz zorven_fuzz_support)
