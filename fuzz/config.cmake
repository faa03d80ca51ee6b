# Configuration file reader of the desktop program (included from
# fuzz/CMakeLists.txt); its display-free sources are built here with the core.
zorven_fuzz_target(fuzz_config LIBS zorven_core_fuzz SOURCES
  ${CMAKE_SOURCE_DIR}/host/config.cpp ${CMAKE_SOURCE_DIR}/host/settings.cpp
  ${CMAKE_SOURCE_DIR}/host/commands.cpp ${CMAKE_SOURCE_DIR}/host/keys.cpp)
