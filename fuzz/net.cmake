# Network play: the client's message-sequence reader (in the core) and the
# relay server's stream reader (included from fuzz/CMakeLists.txt).
zorven_fuzz_target(fuzz_net_client LIBS zorven_core_fuzz)
zorven_fuzz_target(fuzz_net_server STANDALONE SOURCES ${CMAKE_SOURCE_DIR}/server/parser.cpp)
