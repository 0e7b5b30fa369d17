# Our C++ files as clang-format leaves them (.clang-format):
#   cmake -DKIVOTOS_ROOT=<checkout> -DCLANG_FORMAT=<program> [-DFIX=ON] -P cmake/check_format.cmake
# Without FIX it fails, naming every file that clang-format would change; with FIX it
# formats them in place (`make format`). The version is the one scripts/install-deps.sh
# installs (clang-format-14), so that every developer and CI format alike.
cmake_minimum_required(VERSION 3.25)
if(NOT KIVOTOS_ROOT OR NOT CLANG_FORMAT)
  message(FATAL_ERROR "usage: cmake -DKIVOTOS_ROOT=<checkout> -DCLANG_FORMAT=<program> [-DFIX=ON] -P check_format.cmake")
endif()
if(NOT EXISTS "${CLANG_FORMAT}")
  message(FATAL_ERROR "${CLANG_FORMAT} not found: scripts/install-deps.sh installs it (clang-format-14)")
endif()

set(_files "")
foreach(_folder src tests tools bench fuzz)
  file(GLOB_RECURSE _found RELATIVE ${KIVOTOS_ROOT} ${KIVOTOS_ROOT}/${_folder}/*.cpp ${KIVOTOS_ROOT}/${_folder}/*.hpp)
  list(APPEND _files ${_found})
endforeach()
# The check's own fixture of a badly formatted file.
list(FILTER _files EXCLUDE REGEX "^tests/format/")
list(SORT _files)

if(FIX)
  execute_process(COMMAND ${CLANG_FORMAT} -i ${_files} WORKING_DIRECTORY ${KIVOTOS_ROOT} RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "clang-format failed (${_rc})")
  endif()
  return()
endif()

execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${_files} WORKING_DIRECTORY ${KIVOTOS_ROOT}
  RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
if(_rc EQUAL 0)
  return()
endif()
string(REGEX MATCHALL "[^\n]+:[0-9]+:[0-9]+: error: code should be clang-formatted" _places "${_err}")
set(_unformatted "")
foreach(_place IN LISTS _places)
  string(REGEX REPLACE ":[0-9]+:[0-9]+: error: .*" "" _file "${_place}")
  list(APPEND _unformatted ${_file})
endforeach()
list(REMOVE_DUPLICATES _unformatted)
if(NOT _unformatted)
  message(FATAL_ERROR "clang-format failed (${_rc}):\n${_err}")
endif()
list(LENGTH _unformatted _count)
list(JOIN _unformatted "\n  " _text)
message(FATAL_ERROR "Format: ${_count} file(s) differ from `make format`:\n  ${_text}")
