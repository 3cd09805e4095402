# SPDX-License-Identifier: MIT
# quelmar_cache_folder(OUT ROOT_VARIABLE NAME SCRIPT FOLDER_PREFIX [MARKER_LINE])
# The newest complete folder of a build cache that a script of scripts/ fills,
# or "" when there is none. The cache lies in $ENV{ROOT_VARIABLE} when that is
# set, else in quelmar/NAME of the user's cache folder; its folders are named
# FOLDER_PREFIX, the first 8 digits of SCRIPT's SHA-256 (the recipe), "-" and a
# key, and count once they hold the marker file `complete` (which must hold the
# line MARKER_LINE when one is given).
function(quelmar_cache_folder out root_variable name script folder_prefix)
  if(NOT "$ENV{${root_variable}}" STREQUAL "")
    set(root "$ENV{${root_variable}}")
  elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(root "$ENV{XDG_CACHE_HOME}/quelmar/${name}")
  else()
    set(root "$ENV{HOME}/.cache/quelmar/${name}")
  endif()
  file(SHA256 ${script} recipe)
  string(SUBSTRING ${recipe} 0 8 recipe)
  file(GLOB markers ${root}/${folder_prefix}${recipe}-*/complete)
  set(found "")
  set(newest "")
  foreach(marker ${markers})
    if(ARGC GREATER 5)
      file(STRINGS ${marker} line REGEX "^${ARGV5}$")
      if(NOT line)
        continue()
      endif()
    endif()
    file(TIMESTAMP ${marker} time "%Y%m%d%H%M%S" UTC)
    if(time STRGREATER newest)
      set(newest ${time})
      get_filename_component(found ${marker} DIRECTORY)
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
