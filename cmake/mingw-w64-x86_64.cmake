# Cross-compiling for 64-bit Windows with Debian's MinGW-w64, POSIX thread model
# (std::thread and std::mutex need it; the win32 model lacks them in GCC 12).
#
# KIVOTOS_WINDOWS_DEPS names the folders that hold the Windows libraries (a list;
# scripts/windows/build-deps.sh makes them); libraries, headers and CMake packages are
# looked for only there and in MinGW's own sysroot, never among the Linux ones.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_AR ${_mingw}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_mingw}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${_mingw}-strip CACHE FILEPATH "")

if(NOT KIVOTOS_WINDOWS_DEPS AND DEFINED ENV{KIVOTOS_WINDOWS_DEPS})
  string(REPLACE ":" ";" KIVOTOS_WINDOWS_DEPS "$ENV{KIVOTOS_WINDOWS_DEPS}")
endif()
# try_compile projects read this file again: hand the folders on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KIVOTOS_WINDOWS_DEPS)

# Our libraries first: MinGW's sysroot may hold other builds of them (Debian's zlib).
set(CMAKE_FIND_ROOT_PATH ${KIVOTOS_WINDOWS_DEPS} /usr/${_mingw})
list(APPEND CMAKE_PREFIX_PATH ${KIVOTOS_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers from the Windows libraries' .pc files only.
set(_pc_dirs)
foreach(_dir ${KIVOTOS_WINDOWS_DEPS})
  list(APPEND _pc_dirs ${_dir}/lib/pkgconfig ${_dir}/share/pkgconfig)
endforeach()
string(REPLACE ";" ":" _pc_dirs "${_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${_pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
