# Peripheral devices: the runner's device words of input scripts, and the
# expansion- and port-device drivers under any sequence of port accesses
# (included from fuzz/CMakeLists.txt).
zorven_fuzz_target(fuzz_devices LIBS zorven_core_fuzz SOURCES ${CMAKE_SOURCE_DIR}/runner/device_options.cpp)
