cmake_policy(VERSION 3.25)
# Writes a C++ source that holds files as byte arrays, for programs that ship data inside
# themselves. Run as a script (cmake -P) by kelvane_embed():
#   -DEMBED_OUTPUT=out.cc -DEMBED_NAMESPACE=ns -DEMBED_BASE=dir -DEMBED_FILES=a;b
# The source defines `const EmbeddedFile kEmbeddedFiles[]` and `kEmbeddedFileCount` in the
# namespace, each entry with the file's path relative to EMBED_BASE.
if(CMAKE_SCRIPT_MODE_FILE)
  string(REPLACE "," ";" files "${EMBED_FILES}")
  set(body "// Generated from ${EMBED_BASE}; do not edit.\n#include <cstddef>\n\nnamespace ${EMBED_NAMESPACE} {\n\n")
  string(APPEND body "struct EmbeddedFile {\n  const char* name;\n  const unsigned char* data;\n  size_t size;\n};\n\n")
  set(entries "")
  set(i 0)
  foreach(f IN LISTS files)
    file(READ "${EMBED_BASE}/${f}" hex HEX)
    string(LENGTH "${hex}" hex_len)
    math(EXPR size "${hex_len} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND body "static const unsigned char kFile${i}[] = {${bytes}0x00};\n")
    string(APPEND entries "    {\"${f}\", kFile${i}, ${size}},\n")
    math(EXPR i "${i} + 1")
  endforeach()
  string(APPEND body "\nextern const EmbeddedFile kEmbeddedFiles[] = {\n${entries}};\n")
  string(APPEND body "extern const size_t kEmbeddedFileCount = ${i};\n\n}  // namespace ${EMBED_NAMESPACE}\n")
  file(WRITE "${EMBED_OUTPUT}.tmp" "${body}")
  file(COPY_FILE "${EMBED_OUTPUT}.tmp" "${EMBED_OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${EMBED_OUTPUT}.tmp")
  return()
endif()

# kelvane_embed(<output.cc> NAMESPACE <ns> BASE <dir> FILES <relative paths...>)
function(kelvane_embed output)
  cmake_parse_arguments(ARG "" "NAMESPACE;BASE" "FILES" ${ARGN})
  set(deps "")
  foreach(f IN LISTS ARG_FILES)
    list(APPEND deps "${ARG_BASE}/${f}")
  endforeach()
  string(REPLACE ";" "," file_arg "${ARG_FILES}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} "-DEMBED_OUTPUT=${output}" "-DEMBED_NAMESPACE=${ARG_NAMESPACE}"
            "-DEMBED_BASE=${ARG_BASE}" "-DEMBED_FILES=${file_arg}" -P "${PROJECT_SOURCE_DIR}/cmake/Embed.cmake"
    DEPENDS ${deps} "${PROJECT_SOURCE_DIR}/cmake/Embed.cmake"
    COMMENT "Embedding ${ARG_BASE}"
    VERBATIM)
endfunction()
