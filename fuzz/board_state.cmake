# Damaged board fields in the states of the VRC boards (included from fuzz/CMakeLists.txt).
add_executable(fuzz_board_state ${CMAKE_CURRENT_LIST_DIR}/fuzz_board_state.cpp)
target_compile_options(fuzz_board_state PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
target_link_options(fuzz_board_state PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
target_link_libraries(fuzz_board_state PRIVATE zorven_core_fuzz zorven_fuzz_support)
