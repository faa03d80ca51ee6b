# Network play: the client's message-sequence reader (in the core) and the
# relay server's stream reader (included from fuzz/CMakeLists.txt).
add_executable(fuzz_net_client ${CMAKE_CURRENT_LIST_DIR}/fuzz_net_client.cpp)
target_compile_options(fuzz_net_client PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
target_link_options(fuzz_net_client PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
target_link_libraries(fuzz_net_client PRIVATE zorven_core_fuzz)
add_executable(fuzz_net_server ${CMAKE_CURRENT_LIST_DIR}/fuzz_net_server.cpp ${CMAKE_SOURCE_DIR}/server/parser.cpp)
target_include_directories(fuzz_net_server PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(fuzz_net_server PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
target_link_options(fuzz_net_server PRIVATE -fsanitize=fuzzer ${FUZZ_FLAGS})
