# SPDX-License-Identifier: MIT
# The static TagLib that scripts/linux-taglib.sh (run by scripts/install-deps.sh)
# builds into a cache folder named after the script's hash: the target
# quelmar_linux_taglib when the cache holds a complete one of this recipe, and
# QUELMAR_LINUX_TAGLIB_PREFIX its folder (empty when there is none; the tag
# module then links the system's TagLib).
include(${CMAKE_CURRENT_LIST_DIR}/CacheFolder.cmake)
quelmar_cache_folder(QUELMAR_LINUX_TAGLIB_PREFIX QUELMAR_LINUX_TAGLIB_DIR linux-taglib
  ${CMAKE_CURRENT_LIST_DIR}/../scripts/linux-taglib.sh "")
# A change of the cache's folders is seen at the next build.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../scripts/linux-taglib.sh)
if(QUELMAR_LINUX_TAGLIB_PREFIX AND NOT TARGET quelmar_linux_taglib)
  find_package(ZLIB REQUIRED)
  add_library(quelmar_linux_taglib INTERFACE)
  target_include_directories(quelmar_linux_taglib SYSTEM INTERFACE ${QUELMAR_LINUX_TAGLIB_PREFIX}/include/taglib)
  # Without it the headers would mark every class for export.
  target_compile_definitions(quelmar_linux_taglib INTERFACE TAGLIB_STATIC)
  target_link_libraries(quelmar_linux_taglib INTERFACE ${QUELMAR_LINUX_TAGLIB_PREFIX}/lib/libtag.a ZLIB::ZLIB)
endif()
