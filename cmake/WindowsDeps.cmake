# SPDX-License-Identifier: MIT
# The Windows plug-ins' static libraries, built by scripts/windows-deps.sh (which
# `QUELMAR_WINDOWS=... scripts/install-deps.sh` runs) into a cache folder named
# after the architecture and the script's hash: the newest complete folder of
# this recipe for QUELMAR_WINDOWS_ARCH (i686 or x86_64), set by the toolchain
# file that includes this one. Another architecture's folder is never taken.

# Installed with an SDK (PREFIX/lib/cmake/Quelmar), for plug-ins built outside
# the project: find_package(Quelmar) finds that SDK, and needs nothing else.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/QuelmarConfig.cmake)
  get_filename_component(_quelmar_sdk_prefix ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
  set(CMAKE_FIND_ROOT_PATH ${_quelmar_sdk_prefix} /usr/${QUELMAR_WINDOWS_ARCH}-w64-mingw32)
  return()
endif()

# The folder's marker names the compiler triplet it was built with.
include(${CMAKE_CURRENT_LIST_DIR}/CacheFolder.cmake)
quelmar_cache_folder(QUELMAR_WINDOWS_DEPS_PREFIX QUELMAR_WINDOWS_DEPS_DIR windows-deps
  ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-deps.sh ${QUELMAR_WINDOWS_ARCH}- "host: ${QUELMAR_WINDOWS_ARCH}-w64-mingw32")
set(CMAKE_FIND_ROOT_PATH /usr/${QUELMAR_WINDOWS_ARCH}-w64-mingw32)
if(QUELMAR_WINDOWS_DEPS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${QUELMAR_WINDOWS_DEPS_PREFIX})
endif()
