# Runs the format check on the fixture tree: it must fail and name sloppy.cpp, not tidy.cpp.
#   cmake -DCHECK=<check_format.cmake> -DTREE=<fixture tree> -DCLANG_FORMAT=<program> -P run_case.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -DKIVOTOS_ROOT=${TREE} -DCLANG_FORMAT=${CLANG_FORMAT} -P ${CHECK}
  RESULT_VARIABLE _rc ERROR_VARIABLE _err OUTPUT_QUIET)
if(_rc EQUAL 0)
  message(FATAL_ERROR "the format check passed a badly formatted file")
endif()
if(NOT _err MATCHES "1 file\\(s\\) differ from `make format`:[ \n]+src/common/sloppy.cpp")
  message(FATAL_ERROR "the format check failed, but did not name src/common/sloppy.cpp alone:\n${_err}")
endif()
