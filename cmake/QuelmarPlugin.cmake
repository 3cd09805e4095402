# SPDX-License-Identifier: MIT
# quelmar_add_plugin(<name> [OUTPUT_DIRECTORY <dir>] [INSTALL_DESTINATION <dir>] <source>...)
#
# Builds the plug-in module <name> from the sources against Quelmar::sdk: the
# platform's module suffix (.so, .dll) and no "lib" prefix, hidden symbols, and
# an export list holding only the two plug-in entry points. On Windows it links
# the shared gcc runtime, without which an exception cannot leave the module.
#
# OUTPUT_DIRECTORY puts the module there in the build tree (default:
# QUELMAR_PLUGIN_OUTPUT_DIRECTORY when set). INSTALL_DESTINATION installs it
# there (default: QUELMAR_PLUGIN_INSTALL_DESTINATION when set; otherwise it is
# not installed). The library loads only modules whose names begin with "zq".
function(quelmar_add_plugin name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_DIRECTORY;INSTALL_DESTINATION" "")
  if(NOT arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quelmar_add_plugin(${name}): no source files")
  endif()
  if(NOT DEFINED arg_OUTPUT_DIRECTORY AND DEFINED QUELMAR_PLUGIN_OUTPUT_DIRECTORY)
    set(arg_OUTPUT_DIRECTORY ${QUELMAR_PLUGIN_OUTPUT_DIRECTORY})
  endif()
  if(NOT DEFINED arg_INSTALL_DESTINATION AND DEFINED QUELMAR_PLUGIN_INSTALL_DESTINATION)
    set(arg_INSTALL_DESTINATION ${QUELMAR_PLUGIN_INSTALL_DESTINATION})
  endif()

  # The export lists lie beside this file.
  set(lists ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  add_library(${name} MODULE ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE Quelmar::sdk)
  set_target_properties(${name} PROPERTIES PREFIX ""
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    target_sources(${name} PRIVATE ${lists}/QuelmarPlugin.def)
    if(MINGW)
      target_link_options(${name} PRIVATE -shared-libgcc)
    endif()
  elseif(NOT APPLE)
    target_link_options(${name} PRIVATE
      "LINKER:--version-script=${lists}/QuelmarPlugin.map")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${lists}/QuelmarPlugin.map)
  endif()
  if(arg_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY} RUNTIME_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY})
  endif()
  if(arg_INSTALL_DESTINATION)
    install(TARGETS ${name} LIBRARY DESTINATION ${arg_INSTALL_DESTINATION}
      RUNTIME DESTINATION ${arg_INSTALL_DESTINATION})
  endif()
endfunction()
