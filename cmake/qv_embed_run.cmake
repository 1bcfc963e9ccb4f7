# Run by qv_embed_file at build time: INPUT -> OUTPUT, a C++ source whose
# function FUNCTION returns the file's bytes.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x[0-9a-f][0-9a-f]," 20 line)
string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.part
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <span>\n\n"
  "namespace qv::resources {\n"
  "namespace {\n"
  "const unsigned char bytes[] = {\n${bytes}\n};\n"
  "}  // namespace\n\n"
  "std::span<const unsigned char> ${FUNCTION}() { return bytes; }\n\n"
  "}  // namespace qv::resources\n")
file(RENAME ${OUTPUT}.part ${OUTPUT})
