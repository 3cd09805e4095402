# The Windows plug-ins' static libraries, built by scripts/windows-deps.sh (which
# `QUELMAR_WINDOWS=... scripts/install-deps.sh` runs) into a cache folder named
# after the architecture and the script's hash: the newest complete folder of
# this recipe for QUELMAR_WINDOWS_ARCH (i686 or x86_64), set by the toolchain
# file that includes this one. Another architecture's folder is never taken.
if(NOT "$ENV{QUELMAR_WINDOWS_DEPS_DIR}" STREQUAL "")
  set(_quelmar_deps_root "$ENV{QUELMAR_WINDOWS_DEPS_DIR}")
elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_quelmar_deps_root "$ENV{XDG_CACHE_HOME}/quelmar/windows-deps")
else()
  set(_quelmar_deps_root "$ENV{HOME}/.cache/quelmar/windows-deps")
endif()
file(SHA256 ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-deps.sh _quelmar_recipe)
string(SUBSTRING ${_quelmar_recipe} 0 8 _quelmar_recipe)
file(GLOB _quelmar_markers ${_quelmar_deps_root}/${QUELMAR_WINDOWS_ARCH}-${_quelmar_recipe}-*/complete)
set(QUELMAR_WINDOWS_DEPS_PREFIX "")
set(_quelmar_newest "")
foreach(marker ${_quelmar_markers})
  # The marker names the compiler triplet the folder was built with.
  file(STRINGS ${marker} _quelmar_host REGEX "^host: ")
  if(NOT _quelmar_host STREQUAL "host: ${QUELMAR_WINDOWS_ARCH}-w64-mingw32")
    continue()
  endif()
  file(TIMESTAMP ${marker} _quelmar_time "%Y%m%d%H%M%S" UTC)
  if(_quelmar_time STRGREATER _quelmar_newest)
    set(_quelmar_newest ${_quelmar_time})
    get_filename_component(QUELMAR_WINDOWS_DEPS_PREFIX ${marker} DIRECTORY)
  endif()
endforeach()
set(CMAKE_FIND_ROOT_PATH /usr/${QUELMAR_WINDOWS_ARCH}-w64-mingw32)
if(QUELMAR_WINDOWS_DEPS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${QUELMAR_WINDOWS_DEPS_PREFIX})
endif()
