# Cross build for 64-bit Windows with Debian's mingw-w64 (win32 thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR wine64)
set(QUELMAR_MINGW_RUNTIME_DIR /usr/lib/gcc/x86_64-w64-mingw32/12-win32)

# Installed with an SDK (PREFIX/lib/cmake/Quelmar), for plug-ins built outside
# the project: find_package(Quelmar) finds that SDK, and needs nothing else.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/QuelmarConfig.cmake)
  get_filename_component(_quelmar_sdk_prefix ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
  set(CMAKE_FIND_ROOT_PATH ${_quelmar_sdk_prefix} /usr/x86_64-w64-mingw32)
  return()
endif()
