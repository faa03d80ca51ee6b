# NSF loader and player fuzz target (included from fuzz/CMakeLists.txt).
add_executable(fuzz_nsf ${CMAKE_CURRENT_LIST_DIR}/fuzz_nsf.cpp)
target_compile_options(fuzz_nsf PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
target_link_options(fuzz_nsf PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
target_link_libraries(fuzz_nsf PRIVATE zorven_core_fuzz zorven_fuzz_support)
