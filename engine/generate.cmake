# Tables generated at build time, written to ${CMAKE_CURRENT_BINARY_DIR}/generated and
# compiled into vorlin_engine.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Debian's unicode-data package; another copy of the Unicode Character Database can be
# pointed to with -DVORLIN_UNICODE_DIR=….
set(VORLIN_UNICODE_DIR /usr/share/unicode CACHE PATH "Folder of UnicodeData.txt and PropList.txt")
foreach(ucd_file UnicodeData.txt PropList.txt)
  if(NOT EXISTS ${VORLIN_UNICODE_DIR}/${ucd_file})
    message(FATAL_ERROR "${VORLIN_UNICODE_DIR}/${ucd_file} is missing: install the Debian "
                        "package unicode-data or set VORLIN_UNICODE_DIR")
  endif()
endforeach()

set(VORLIN_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${VORLIN_GENERATED_DIR})

add_custom_command(
  OUTPUT ${VORLIN_GENERATED_DIR}/unicode_tables.inc
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/tools/gen_unicode.py
          ${VORLIN_UNICODE_DIR}/UnicodeData.txt ${VORLIN_UNICODE_DIR}/PropList.txt
          ${VORLIN_GENERATED_DIR}/unicode_tables.inc
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/gen_unicode.py
          ${VORLIN_UNICODE_DIR}/UnicodeData.txt ${VORLIN_UNICODE_DIR}/PropList.txt
  COMMENT "Generating the Unicode tables"
  VERBATIM)

target_sources(vorlin_engine PRIVATE ${VORLIN_GENERATED_DIR}/unicode_tables.inc)
