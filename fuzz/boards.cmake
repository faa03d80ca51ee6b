# Boards of the selection tables under a fuzzed program (included from fuzz/CMakeLists.txt).
zorven_fuzz_target(fuzz_boards)
