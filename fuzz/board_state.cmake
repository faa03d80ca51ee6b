# Damaged board fields in the states of the VRC boards (included from fuzz/CMakeLists.txt).
zorven_fuzz_target(fuzz_board_state)
