# SPDX-License-Identifier: MIT
# What the library shows to the system's loader: GetQuelmar and nothing else.
# The same reader run on a fixture plug-in must name the plug-in's own exports,
# so that a reader that finds nothing cannot pass.
if(QUELMAR_LINUX)
  set(QUELMAR_EXPORT_TOOL ${CMAKE_NM})
elseif(QUELMAR_WINDOWS)
  set(QUELMAR_EXPORT_TOOL ${CMAKE_OBJDUMP})
endif()

function(quelmar_exports_test name module expected)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DMODULE=${module} -DPLATFORM=${QUELMAR_PLATFORM}
    -DTOOL=${QUELMAR_EXPORT_TOOL} "-DEXPECTED=${expected}" -P ${CMAKE_CURRENT_SOURCE_DIR}/exports/CheckExports.cmake)
  set_tests_properties(${name} PROPERTIES TIMEOUT 60 ${ARGN})
endfunction()

quelmar_exports_test(library_exports_only_entry $<TARGET_FILE:quelmar> GetQuelmar)
# The fixture exports QORV_PLUGIN_GetPrimaryAudioObject and QORV_PLUGIN_ReadyToFinish.
quelmar_exports_test(library_exports_reader_sees_extra $<TARGET_FILE:load_decoder> GetQuelmar
  PASS_REGULAR_EXPRESSION "extra exports: \\[QORV_PLUGIN_GetPrimaryAudioObject;QORV_PLUGIN_ReadyToFinish[];].*missing exports: \\[GetQuelmar\\]")
