# Writes the bytes of IN as a C++ array into OUT.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" n)
math(EXPR size "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" body "${body}")
file(WRITE ${OUT} "// Generated from the Disk System BIOS substitute's source; do not edit.\n#include <cstddef>\n#include <cstdint>\nstatic const uint8_t bios_bytes[${size}] = {\n${body}\n};\nconst uint8_t* FdsBuiltinBios(size_t* size) { *size = sizeof bios_bytes; return bios_bytes; }\n")
