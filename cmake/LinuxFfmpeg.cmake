# SPDX-License-Identifier: MIT
# The audio-only static FFmpeg that scripts/linux-ffmpeg.sh (run by
# scripts/install-deps.sh) builds into a cache folder named after the script's
# hash: QUELMAR_LINUX_FFMPEG_PREFIX is the newest complete one of this recipe,
# or empty when there is none (the plug-in then links the system's FFmpeg).
include(${CMAKE_CURRENT_LIST_DIR}/CacheFolder.cmake)
quelmar_cache_folder(QUELMAR_LINUX_FFMPEG_PREFIX QUELMAR_LINUX_FFMPEG_DIR linux-ffmpeg
  ${CMAKE_CURRENT_LIST_DIR}/../scripts/linux-ffmpeg.sh "")
# A change of the cache's folders is seen at the next build.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../scripts/linux-ffmpeg.sh)
