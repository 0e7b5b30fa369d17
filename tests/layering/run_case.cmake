# One case of the layering check: runs it on a fixture tree and compares the outcome.
#   cmake -DCHECK=<check_layering.cmake> -DTREE=<fixture tree> -DEXPECT=<clean | regex of the refusal> -P run_case.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -DKIVOTOS_ROOT=${TREE} -P ${CHECK}
  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(EXPECT STREQUAL "clean")
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "the check refused a tree that keeps to the floors:\n${_err}")
  endif()
elseif(_rc EQUAL 0)
  message(FATAL_ERROR "the check passed a tree it must refuse (${EXPECT})")
elseif(NOT _err MATCHES "${EXPECT}")
  message(FATAL_ERROR "the check refused the tree, but not for \"${EXPECT}\":\n${_err}")
endif()
