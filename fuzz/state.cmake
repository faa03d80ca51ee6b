# Save-state and movie reader fuzz targets (included from fuzz/CMakeLists.txt).
zorven_fuzz_target(fuzz_state LIBS zorven_core_fuzz)
zorven_fuzz_target(fuzz_state_exact LIBS zorven_core_fuzz)
zorven_fuzz_target(fuzz_movie LIBS zorven_core_fuzz)
