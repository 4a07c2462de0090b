# Makers of lights and the tables that join them.
#
# lumora_maker(TARGET <target> HEADER <header> DECLARATION <symbol>), in a maker folder's
# CMakeLists.txt: the folder is a maker whose declaration (a constexpr lumora::lights::
# MakerDeclaration: name, factory, start export, places in the orders) is <symbol> in <header>
# (relative to the folder), built by <target>.
#
# lumora_maker_table(TARGET <target> FUNCTION <ns::Name> MAKERS <folder>...): one line per maker
# folder (relative to the calling folder, or absolute). At the end of the configure step it
# writes the table's source from the folders' declarations, adds it to <target> and links
# <target> to every maker's target. The source defines `const lumora::lights::MakerRegistry&
# ns::Name()`: the declarations as listed and the orders made from them at compile time. The
# global property LUMORA_MAKER_FOLDERS:<target> holds the table's folders for a table that adds
# to them.

function(lumora_maker)
  cmake_parse_arguments(M "" "TARGET;HEADER;DECLARATION" "" ${ARGN})
  if(NOT M_TARGET OR NOT M_HEADER OR NOT M_DECLARATION)
    message(FATAL_ERROR "lumora_maker: TARGET, HEADER and DECLARATION are required")
  endif()
  file(RELATIVE_PATH _header ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${M_HEADER})
  set_property(GLOBAL PROPERTY "LUMORA_MAKER:${CMAKE_CURRENT_SOURCE_DIR}"
               "${M_TARGET}|${_header}|${M_DECLARATION}")
endfunction()

function(lumora_maker_table)
  cmake_parse_arguments(T "" "TARGET;FUNCTION" "MAKERS" ${ARGN})
  if(NOT T_TARGET OR NOT T_FUNCTION OR NOT T_MAKERS)
    message(FATAL_ERROR "lumora_maker_table: TARGET, FUNCTION and MAKERS are required")
  endif()
  set(_folders "")
  foreach(_folder IN LISTS T_MAKERS)
    get_filename_component(_abs ${_folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND _folders ${_abs})
  endforeach()
  set_property(GLOBAL PROPERTY "LUMORA_MAKER_TABLE:${T_TARGET}" "${T_FUNCTION}|${_folders}")
  # Another table may take this one's makers and add its own.
  set_property(GLOBAL PROPERTY "LUMORA_MAKER_FOLDERS:${T_TARGET}" "${_folders}")
  # The folders' own CMakeLists.txt may come later; the table waits for the whole tree.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\"
                            CALL _lumora_write_maker_table \"${T_TARGET}\")")
endfunction()

function(_lumora_write_maker_table target)
  get_property(_table GLOBAL PROPERTY "LUMORA_MAKER_TABLE:${target}")
  string(FIND "${_table}" "|" _bar)
  string(SUBSTRING "${_table}" 0 ${_bar} _function)
  math(EXPR _rest "${_bar} + 1")
  string(SUBSTRING "${_table}" ${_rest} -1 _folders)
  if(NOT _function MATCHES "^(.+)::([A-Za-z_][A-Za-z0-9_]*)$")
    message(FATAL_ERROR "lumora_maker_table: FUNCTION ${_function} needs a namespace")
  endif()
  set(LUMORA_MAKER_NAMESPACE ${CMAKE_MATCH_1})
  set(LUMORA_MAKER_FUNCTION ${CMAKE_MATCH_2})
  set(LUMORA_MAKER_INCLUDES "")
  set(LUMORA_MAKER_DECLARATIONS "")
  set(_targets "")
  foreach(_folder IN LISTS _folders)
    get_property(_maker GLOBAL PROPERTY "LUMORA_MAKER:${_folder}")
    if(NOT _maker)
      file(RELATIVE_PATH _shown ${PROJECT_SOURCE_DIR} ${_folder})
      message(FATAL_ERROR "${target}: the folder ${_shown} declares no maker (lumora_maker)")
    endif()
    string(REPLACE "|" ";" _parts "${_maker}")
    list(GET _parts 0 _maker_target)
    list(GET _parts 1 _header)
    list(GET _parts 2 _declaration)
    string(APPEND LUMORA_MAKER_INCLUDES "#include \"${_header}\"\n")
    string(APPEND LUMORA_MAKER_DECLARATIONS "    ${_declaration},\n")
    list(APPEND _targets ${_maker_target})
  endforeach()
  string(MAKE_C_IDENTIFIER "${target}" _stem)
  set(_out ${PROJECT_BINARY_DIR}/generated/makers/${_stem}.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/maker_table.cpp.in ${_out} @ONLY)
  target_sources(${target} PRIVATE ${_out})
  target_link_libraries(${target} PUBLIC ${_targets})
endfunction()
