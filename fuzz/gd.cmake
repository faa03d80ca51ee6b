# gd image string fuzz target (included from fuzz/CMakeLists.txt).
zorven_fuzz_target(fuzz_gd)
