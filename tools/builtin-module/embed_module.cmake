# Writes the C++ source of host::builtinModule(): the bytes of the module file MODULE as one
# constant array. Run as:
#   cmake -DMODULE=glimsa.mod -DOUTPUT=builtin_module.cpp -P embed_module.cmake
file(READ "${MODULE}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
# 16 bytes a line: break the hex text every 32 digits, then turn each digit pair into a literal.
string(REGEX REPLACE "(................................)" "\\1\n    " lines "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${lines}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from glimsa.mod at build time: the module the emulated PC serves as glimsa.mod\n"
  "// when no other is supplied. Do not edit.\n"
  "#include \"host/builtin_module.hpp\"\n\n"
  "namespace host {\n\nnamespace {\nconstexpr std::uint8_t kModule[${size}] = {\n    ${bytes}\n};\n"
  "}  // namespace\n\n"
  "std::span<const std::uint8_t> builtinModule() {\n    return kModule;\n}\n\n"
  "}  // namespace host\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
