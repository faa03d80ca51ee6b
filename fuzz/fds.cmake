# Disk image reader and Disk System fuzz target (included from fuzz/CMakeLists.txt).
add_executable(fuzz_fds ${CMAKE_CURRENT_LIST_DIR}/fuzz_fds.cpp)
target_compile_options(fuzz_fds PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
target_link_options(fuzz_fds PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
target_link_libraries(fuzz_fds PRIVATE zorven_core_fuzz zorven_fuzz_support)
