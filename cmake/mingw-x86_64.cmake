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
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
set(QUELMAR_MINGW_RUNTIME_DIR /usr/lib/gcc/x86_64-w64-mingw32/12-win32)
set(QUELMAR_WINDOWS_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsDeps.cmake)
