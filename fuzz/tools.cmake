# Debugging-tool readers: breakpoint conditions, NL name files, the text
# hooker's tables, the TAS editor's projects, memory-watch lists,
# hex-editor table files and the rewind ring's state deltas (included from
# fuzz/CMakeLists.txt). The tools are
# compiled again with the fuzz flags.
find_package(CURL REQUIRED)
file(GLOB FUZZ_TOOLS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*.cpp)
add_library(zorven_tools_fuzz STATIC ${FUZZ_TOOLS_SOURCES})
target_compile_options(zorven_tools_fuzz PRIVATE -fsanitize=fuzzer-no-link ${FUZZ_FLAGS})
target_link_libraries(zorven_tools_fuzz PUBLIC zorven_core_fuzz CURL::libcurl)

foreach(target fuzz_condition fuzz_nl fuzz_tools fuzz_watch fuzz_table fuzz_state_delta)
  zorven_fuzz_target(${target} LIBS zorven_tools_fuzz)
endforeach()
