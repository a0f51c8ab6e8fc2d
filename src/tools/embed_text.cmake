# Writes a C++ source that holds a text file as a string_view in the shell's namespace, so
# the program carries it without an install step. Run at build time:
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAME=<identifier> -P embed_text.cmake
file(READ ${INPUT} text)
if(text MATCHES "\\)vorlin-text\"")
  message(FATAL_ERROR "${INPUT} holds the raw-string delimiter )vorlin-text\"")
endif()
set(body "// Generated from ${INPUT} by embed_text.cmake; do not edit.\n#include <string_view>\n\n")
string(APPEND body "namespace vorlin::shell {\nextern const std::string_view ${NAME};\n")
string(APPEND body "const std::string_view ${NAME} = R\"vorlin-text(${text})vorlin-text\";\n}  // namespace vorlin::shell\n")
include(${CMAKE_CURRENT_LIST_DIR}/write_if_changed.cmake)
vorlin_write_if_changed(${OUTPUT} "${body}")
