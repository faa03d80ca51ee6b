# Disk image reader and Disk System fuzz target (included from fuzz/CMakeLists.txt).
zorven_fuzz_target(fuzz_fds)
