# Writes the bytes of IN as a C++ array into OUT.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" n)
math(EXPR size "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" body "${body}")
file(WRITE ${OUT} "// Generated from the demo cartridge source; do not edit.\n#include <cstddef>\n#include <cstdint>\nstatic const uint8_t demo_bytes[${size}] = {\n${body}\n};\nconst uint8_t* EmuDemoCartridge(size_t* size) { *size = sizeof demo_bytes; return demo_bytes; }\n")
