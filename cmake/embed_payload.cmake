# Turns the folder payload/ into a C++ source file that defines the embedded
# read-only tree `payload` (launcher/payload.h). Run at build time:
#   cmake -DPAYLOAD_DIR=<source>/payload -DOUTPUT=<file.cpp> -P embed_payload.cmake
#
# Entries are listed in the tree's own order: grouped by parent directory,
# and within a directory by name, byte by byte. Paths start with "payload/";
# directory paths end with "/". Names beginning with "." (editor and system
# leftovers) are not embedded.

if(NOT PAYLOAD_DIR OR NOT OUTPUT)
  message(FATAL_ERROR "usage: cmake -DPAYLOAD_DIR=... -DOUTPUT=... -P embed_payload.cmake")
endif()
if(NOT IS_DIRECTORY "${PAYLOAD_DIR}")
  message(FATAL_ERROR "payload folder not found: ${PAYLOAD_DIR}")
endif()

get_filename_component(top "${PAYLOAD_DIR}" NAME)
file(GLOB_RECURSE found LIST_DIRECTORIES true RELATIVE "${PAYLOAD_DIR}" "${PAYLOAD_DIR}/*")

# Sort key: parent path, a byte below every name character, then the name;
# comparing keys byte by byte orders by parent, then by name.
string(ASCII 1 sep)
set(keys "${sep}${top}")
foreach(rel IN LISTS found)
  if(rel MATCHES "(^|/)\\.")
    continue()
  endif()
  if(NOT rel MATCHES "^[A-Za-z0-9_.+ /-]+$")
    message(FATAL_ERROR "payload name with characters the tree does not take: ${rel}")
  endif()
  set(path "${top}/${rel}")
  get_filename_component(parent "${path}" DIRECTORY)
  get_filename_component(name "${path}" NAME)
  list(APPEND keys "${parent}${sep}${name}")
endforeach()
list(SORT keys COMPARE STRING CASE SENSITIVE)

string(REPEAT "." 256 line)  # 64 escaped bytes
set(data "")
set(table "")
set(count 0)
foreach(key IN LISTS keys)
  string(REPLACE "${sep}" "/" path "${key}")
  string(REGEX REPLACE "^/" "" path "${path}")
  string(REGEX REPLACE "^${top}/?" "" rel "${path}")
  set(disk "${PAYLOAD_DIR}/${rel}")
  if(IS_DIRECTORY "${disk}")
    string(APPEND table "    {\"${path}/\", PayloadKind::Directory, {}},\n")
  else()
    file(READ "${disk}" hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    # "\xNN" per byte, 64 bytes to a line of adjacent string literals.
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" esc "${hex}")
    string(REGEX REPLACE "(${line})" "\\1\"\n    \"" esc "${esc}")
    string(APPEND data "// ${path}\nconst char file${count}[${size} + 1] =\n    \"${esc}\";\n\n")
    string(APPEND table "    {\"${path}\", PayloadKind::File, std::string_view(file${count}, ${size})},\n")
  endif()
  math(EXPR count "${count} + 1")
endforeach()

file(WRITE "${OUTPUT}.tmp"
  "// Generated from the folder payload/ by cmake/embed_payload.cmake; do not edit.\n"
  "#include \"launcher/payload.h\"\n\n"
  "namespace {\n\n"
  "${data}"
  "const PayloadEntry entries[] = {\n${table}};\n\n"
  "}  // namespace\n\n"
  "constinit const PayloadTree payload(entries, ${count});\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
