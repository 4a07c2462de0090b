# Fuzz targets. lumora_fuzz(NAME <stem> FAMILY <family> DEPS <targets...>) builds <stem>.cpp of
# the current folder into the program <stem>; its seed corpus is <stem>_corpus/ and its
# dictionary <stem>.dict beside it. With LUMORA_FUZZ (clang, a build folder of its own, see
# scripts/fuzz) every target of the tree is compiled with coverage, AddressSanitizer and UBSan
# and the programs are libFuzzer binaries; without it they are plain programs that replay their
# corpus once, registered with CTest, so the seeds and kept reproducers run in every build.
# FAMILY groups targets whose inputs resemble each other for the cross run.
option(LUMORA_FUZZ "Build the fuzz targets as libFuzzer programs with ASan and UBSan" OFF)
if(LUMORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "LUMORA_FUZZ needs clang")
  endif()
  # Clang 14 cannot emit the function-type check of UBSan for coroutine frames; the rest is on.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
add_custom_target(lumora_fuzz_targets)
set_property(GLOBAL PROPERTY LUMORA_FUZZ_MANIFEST "")

function(lumora_fuzz)
  cmake_parse_arguments(F "" "NAME;FAMILY;DIR" "DEPS" ${ARGN})
  # DIR: the folder of the target's source and corpus, when not the calling one.
  set(_dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(F_DIR)
    set(_dir ${F_DIR})
  endif()
  add_executable(${F_NAME} ${_dir}/${F_NAME}.cpp)
  target_link_libraries(${F_NAME} PRIVATE ${F_DEPS} lumora_fuzz_kit lumora_warnings)
  if(LUMORA_FUZZ)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${F_NAME} PRIVATE lumora_fuzz_replay)
  endif()
  add_dependencies(lumora_fuzz_targets ${F_NAME})
  if(EXISTS ${_dir}/${F_NAME}_corpus)
    add_test(NAME ${F_NAME}_corpus COMMAND ${F_NAME} -runs=0 ${_dir}/${F_NAME}_corpus)
    set_tests_properties(${F_NAME}_corpus PROPERTIES TIMEOUT 120)
  endif()
  set_property(GLOBAL APPEND PROPERTY LUMORA_FUZZ_MANIFEST
               "${F_NAME} ${F_FAMILY} $<TARGET_FILE:${F_NAME}> ${_dir}")
endfunction()

# One line per target for scripts/fuzz: name, family, program, source folder.
function(lumora_fuzz_manifest)
  get_property(_lines GLOBAL PROPERTY LUMORA_FUZZ_MANIFEST)
  list(JOIN _lines "\n" _text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets.txt CONTENT "${_text}\n")
endfunction()
