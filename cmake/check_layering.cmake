# The floors of the source tree, checked on the includes themselves:
#   cmake -DKIVOTOS_ROOT=<checkout> [-DKIVOTOS_STAMP=<file>] -P cmake/check_layering.cmake
# A file under src/<folder>/ (and tests/<folder>/) may include headers only of the
# folders its floor may use (layering.cmake); Qt headers only under src/app/; the
# operating system's headers only under src/platform/. Every violation is listed, then
# the check fails. The build runs it whenever a source changes.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/layering.cmake)
if(NOT KIVOTOS_ROOT)
  message(FATAL_ERROR "usage: cmake -DKIVOTOS_ROOT=<checkout> -P check_layering.cmake")
endif()

# The operating system's own headers, which only the platform layer includes.
set(_os_headers "windows\\.h|winsock2\\.h|ws2tcpip\\.h|wincrypt\\.h|shlobj\\.h|shellapi\\.h|knownfolders\\.h|objbase\\.h|tlhelp32\\.h|winternl\\.h|io\\.h|unistd\\.h|dlfcn\\.h|fcntl\\.h|dirent\\.h|spawn\\.h|signal\\.h|netdb\\.h|sys/[a-z_]+\\.h|arpa/[a-z_]+\\.h|netinet/[a-z_]+\\.h|linux/[a-z_]+\\.h")

set(_faults "")
# Checks one file of folder `layer`; `in_src`: a product source (the Qt and system
# header rules hold there).
function(_check_file file layer in_src)
  kivotos_layer_reach(${layer} _reach)
  list(JOIN _reach ", " _reach_text)
  file(STRINGS ${file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  file(RELATIVE_PATH _shown ${KIVOTOS_ROOT} ${file})
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "#[ \t]*include[ \t]*\"([a-z_0-9]+)/[^\"]+\"")
      set(_used ${CMAKE_MATCH_1})
      # Test helpers (tests/support/) are no floor of the product.
      if(_used IN_LIST KIVOTOS_LAYERS AND NOT _used IN_LIST _reach)
        list(APPEND _faults "${_shown}: ${_line} -- ${layer}/ may use only: ${_reach_text}")
      elseif(in_src AND NOT _used IN_LIST KIVOTOS_LAYERS)
        list(APPEND _faults "${_shown}: ${_line} -- ${_used}/ is no folder of src/ (cmake/layering.cmake)")
      endif()
    elseif(in_src AND _line MATCHES "#[ \t]*include[ \t]*<(Q[A-Za-z]*|Qt[A-Za-z]*/[A-Za-z]*)>" AND NOT layer STREQUAL "app")
      list(APPEND _faults "${_shown}: ${_line} -- Qt is for app/ only")
    elseif(in_src AND _line MATCHES "#[ \t]*include[ \t]*<(${_os_headers})>" AND NOT layer STREQUAL "platform")
      list(APPEND _faults "${_shown}: ${_line} -- the system's headers are for platform/ only")
    endif()
  endforeach()
  set(_faults ${_faults} PARENT_SCOPE)
endfunction()

file(GLOB _src_dirs LIST_DIRECTORIES true ${KIVOTOS_ROOT}/src/*)
foreach(_dir IN LISTS _src_dirs)
  if(NOT IS_DIRECTORY ${_dir})
    continue()
  endif()
  get_filename_component(_layer ${_dir} NAME)
  if(NOT _layer IN_LIST KIVOTOS_LAYERS)
    list(APPEND _faults "src/${_layer}/: a folder cmake/layering.cmake does not place")
    continue()
  endif()
  file(GLOB_RECURSE _files ${_dir}/*.cpp ${_dir}/*.hpp)
  foreach(_file IN LISTS _files)
    _check_file(${_file} ${_layer} TRUE)
  endforeach()
endforeach()
file(GLOB _main_files ${KIVOTOS_ROOT}/src/*.cpp)
foreach(_file IN LISTS _main_files)
  _check_file(${_file} main TRUE)
endforeach()

# Tests mirror src/: a folder's tests use what the folder may use (and the test helpers).
foreach(_layer IN LISTS KIVOTOS_LAYERS ITEMS e2e)
  if(IS_DIRECTORY ${KIVOTOS_ROOT}/tests/${_layer})
    file(GLOB _files ${KIVOTOS_ROOT}/tests/${_layer}/*.cpp ${KIVOTOS_ROOT}/tests/${_layer}/*.hpp)
    foreach(_file IN LISTS _files)
      _check_file(${_file} ${_layer} FALSE)
    endforeach()
  endif()
endforeach()

if(_faults)
  list(LENGTH _faults _count)
  list(JOIN _faults "\n  " _text)
  message(FATAL_ERROR "Layering: ${_count} include(s) against the floors of src/:\n  ${_text}")
endif()
if(KIVOTOS_STAMP)
  file(TOUCH ${KIVOTOS_STAMP})
endif()
