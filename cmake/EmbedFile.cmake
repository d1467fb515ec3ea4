# Script mode helper of mirva_embed: writes IN as a byte array.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${HDR} "// Generated from ${IN}.\n#pragma once\n#include <span>\nnamespace ${NS} {\nstd::span<const unsigned char> ${SYMBOL}();\n}\n")
file(WRITE ${CPP} "// Generated from ${IN}.\n#include \"embed/${SYMBOL}.embed.h\"\nnamespace ${NS} {\nnamespace { alignas(16) const unsigned char data[${size} + 1] = {${bytes} 0}; }\nstd::span<const unsigned char> ${SYMBOL}() { return {data, ${size}}; }\n}\n")
