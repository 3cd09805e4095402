# SPDX-License-Identifier: MIT
# Cross build for 64-bit Windows with Debian's mingw-w64 (win32 thread model).
# Wine runs 64-bit programs once wine64 is installed, in a prefix made with
# WINEARCH=win64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Programs run under the 64-bit loader itself, in the process it starts. `wine`
# is the 32-bit loader where both are installed: it hands a 64-bit program to a
# start.exe that runs it in a second process, out of reach of a signal sent to
# the first, and on a busy machine now and then fails to start it ("ShellExecuteEx
# failed: Internal error") or is left waiting after its end.
find_program(QUELMAR_WINE64_LOADER NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine)
if(QUELMAR_WINE64_LOADER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUELMAR_WINE64_LOADER})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
set(QUELMAR_MINGW_RUNTIME_DIR /usr/lib/gcc/x86_64-w64-mingw32/12-win32)
set(QUELMAR_WINDOWS_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsDeps.cmake)
