# The audio-only static FFmpeg that scripts/linux-ffmpeg.sh (run by
# scripts/install-deps.sh) builds into a cache folder named after the script's
# hash: QUELMAR_LINUX_FFMPEG_PREFIX is the newest complete one of this recipe,
# or empty when there is none (the plug-in then links the system's FFmpeg).
if(NOT "$ENV{QUELMAR_LINUX_FFMPEG_DIR}" STREQUAL "")
  set(_quelmar_ffmpeg_root "$ENV{QUELMAR_LINUX_FFMPEG_DIR}")
elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_quelmar_ffmpeg_root "$ENV{XDG_CACHE_HOME}/quelmar/linux-ffmpeg")
else()
  set(_quelmar_ffmpeg_root "$ENV{HOME}/.cache/quelmar/linux-ffmpeg")
endif()
file(SHA256 ${CMAKE_CURRENT_LIST_DIR}/../scripts/linux-ffmpeg.sh _quelmar_recipe)
string(SUBSTRING ${_quelmar_recipe} 0 8 _quelmar_recipe)
file(GLOB _quelmar_markers ${_quelmar_ffmpeg_root}/${_quelmar_recipe}-*/complete)
set(QUELMAR_LINUX_FFMPEG_PREFIX "")
set(_quelmar_newest "")
foreach(marker ${_quelmar_markers})
  file(TIMESTAMP ${marker} _quelmar_time "%Y%m%d%H%M%S" UTC)
  if(_quelmar_time STRGREATER _quelmar_newest)
    set(_quelmar_newest ${_quelmar_time})
    get_filename_component(QUELMAR_LINUX_FFMPEG_PREFIX ${marker} DIRECTORY)
  endif()
endforeach()
# A change of the cache's folders is seen at the next build.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../scripts/linux-ffmpeg.sh)
