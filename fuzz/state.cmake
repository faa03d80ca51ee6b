# Save-state and movie reader fuzz targets (included from fuzz/CMakeLists.txt).
foreach(target fuzz_state fuzz_state_exact fuzz_movie)
  add_executable(${target} ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
  target_link_libraries(${target} PRIVATE zorven_core_fuzz)
endforeach()
