# gd image string fuzz target (included from fuzz/CMakeLists.txt).
add_executable(fuzz_gd ${CMAKE_CURRENT_LIST_DIR}/fuzz_gd.cpp)
target_compile_options(fuzz_gd PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
target_link_options(fuzz_gd PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
target_link_libraries(fuzz_gd PRIVATE zorven_core_fuzz zorven_fuzz_support)
