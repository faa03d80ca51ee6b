# UNIF loader fuzz target (included from fuzz/CMakeLists.txt).
add_executable(fuzz_unif ${CMAKE_CURRENT_LIST_DIR}/fuzz_unif.cpp)
target_compile_options(fuzz_unif PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
target_link_options(fuzz_unif PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
target_link_libraries(fuzz_unif PRIVATE zorven_core_fuzz zorven_fuzz_support)
