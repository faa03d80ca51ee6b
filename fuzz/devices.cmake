# Peripheral devices: the runner's device words of input scripts, and the
# expansion- and port-device drivers under any sequence of port accesses
# (included from fuzz/CMakeLists.txt).
add_executable(fuzz_devices ${CMAKE_CURRENT_LIST_DIR}/fuzz_devices.cpp ${CMAKE_SOURCE_DIR}/runner/devices.cpp)
target_compile_options(fuzz_devices PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
target_link_options(fuzz_devices PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
target_link_libraries(fuzz_devices PRIVATE zorven_core_fuzz)
