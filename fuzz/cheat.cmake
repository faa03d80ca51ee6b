# Cheat-file reader and code decoder fuzz target (included from fuzz/CMakeLists.txt).
zorven_fuzz_target(fuzz_cheat LIBS zorven_core_fuzz)
