# Writes the bytes of IN as a C++ array into OUT, for the preset catalogue's resource.
file(READ ${IN} _hex HEX)
string(LENGTH "${_hex}" _len)
math(EXPR _bytes "${_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _list "${_hex}")
file(WRITE ${OUT} "// Generated from Lumora.Core.Presets.json; do not edit.\n"
  "#include <cstddef>\n"
  "namespace lumora::scenes::resource {\n"
  "extern const unsigned char kPresetsJson[] = {${_list}};\n"
  "extern const std::size_t kPresetsJsonSize = ${_bytes};\n"
  "}  // namespace lumora::scenes::resource\n")
