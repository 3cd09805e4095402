# SPDX-License-Identifier: MIT
# Plug-in loading, start-up and shutdown, the settings store and the fault guard.
# The fixture modules come from one source, shaped by definitions (see the top of
# fixtures/LoadingPlugin.cpp); tests copy them into temporary plug-in folders
# under the names they need.
quelmar_fixture_plugin(load_decoder LoadingPlugin.cpp LOAD_NAME="dec")
quelmar_fixture_plugin(load_decoder_b LoadingPlugin.cpp LOAD_NAME="decb")
quelmar_fixture_plugin(load_decoder_c LoadingPlugin.cpp LOAD_NAME="decc")
quelmar_fixture_plugin(load_converter LoadingPlugin.cpp LOAD_NAME="conv" LOAD_TYPE=5)
quelmar_fixture_plugin(load_converter_b LoadingPlugin.cpp LOAD_NAME="convb" LOAD_TYPE=5)
quelmar_fixture_plugin(load_converter_fail LoadingPlugin.cpp LOAD_NAME="convfail" LOAD_TYPE=5 LOAD_INIT_FAILS)
quelmar_fixture_plugin(load_downloader LoadingPlugin.cpp LOAD_NAME="dl" LOAD_TYPE=6)
quelmar_fixture_plugin(load_type7 LoadingPlugin.cpp LOAD_NAME="seven" LOAD_TYPE=7)
quelmar_fixture_plugin(load_init_fail LoadingPlugin.cpp LOAD_NAME="initfail" LOAD_INIT_FAILS)
quelmar_fixture_plugin(load_tree LoadingPlugin.cpp LOAD_NAME="tree" LOAD_PRIMARY=5)
quelmar_fixture_plugin(load_false LoadingPlugin.cpp LOAD_NAME="false" LOAD_PRIMARY=1)
quelmar_fixture_plugin(load_null LoadingPlugin.cpp LOAD_NAME="null" LOAD_PRIMARY=2)
quelmar_fixture_plugin(load_throw LoadingPlugin.cpp LOAD_NAME="throw" LOAD_PRIMARY=3)
# The same built like a shipped plug-in, with its own hidden copy of the C++
# runtime where the build gives them one: what it throws meets the library's copy.
quelmar_fixture_plugin(load_throw_own_runtime LoadingPlugin.cpp LOAD_NAME="throw" LOAD_PRIMARY=3)
quelmar_shipped_runtime(load_throw_own_runtime)
quelmar_fixture_plugin(load_fault LoadingPlugin.cpp LOAD_NAME="fault" LOAD_PRIMARY=4)
quelmar_fixture_plugin(load_no_primary LoadingPlugin.cpp LOAD_NAME="noprimary" LOAD_NO_PRIMARY_EXPORT)
quelmar_fixture_plugin(load_no_ready LoadingPlugin.cpp LOAD_NAME="noready" LOAD_NO_READY_EXPORT)
# A module that needs a library the plug-in folder lacks: the library is built
# where the system's loader does not look for it.
add_library(load_dependency SHARED fixtures/LoadingDependency.cpp)
target_link_libraries(load_dependency PRIVATE quelmar_sdk)
set_target_properties(load_dependency PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fixture-deps RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fixture-deps
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fixture-deps)
quelmar_fixture_plugin(load_needs_dependency LoadingPlugin.cpp LOAD_NAME="needsdep" LOAD_NEEDS_DEPENDENCY)
target_link_libraries(load_needs_dependency PRIVATE load_dependency)
set_target_properties(load_needs_dependency PROPERTIES SKIP_BUILD_RPATH ON)
if(QUELMAR_LINUX)
  quelmar_fixture_plugin(load_undefined LoadingPlugin.cpp LOAD_NAME="undefined" LOAD_UNDEFINED_SYMBOL)
endif()
quelmar_fixture_plugin(load_abort LoadingPlugin.cpp LOAD_NAME="abort" LOAD_PRIMARY=6)
# Hostile modules: a module that kills the process while it loads, and (POSIX
# tests) faults, throws and aborts while loading.
quelmar_fixture_plugin(load_static_4 LoadingPlugin.cpp LOAD_NAME="static4" LOAD_STATIC=4)
if(NOT QUELMAR_WINDOWS)
  foreach(kind IN ITEMS 1 2 3)
    quelmar_fixture_plugin(load_static_${kind} LoadingPlugin.cpp LOAD_NAME="static${kind}" LOAD_STATIC=${kind})
  endforeach()
endif()
string(REPEAT "n" 1500 QUELMAR_LONG_NAME)
quelmar_fixture_plugin(load_long_name LoadingPlugin.cpp LOAD_NAME="${QUELMAR_LONG_NAME}")

if(QUELMAR_WINDOWS)
  set(QUELMAR_LOADING_KEYS loading/TestKeys_win32.cpp loading/ChildProcess_win32.cpp loading/GuardWin32Test.cpp)
elseif(QUELMAR_LINUX)
  set(QUELMAR_LOADING_KEYS loading/TestKeys_posix.cpp loading/ChildProcess_posix.cpp loading/RegistryFileTest.cpp loading/RegistryKillTest.cpp
    loading/GuardPosixTest.cpp loading/HostileModuleTest.cpp loading/SettingsPathTest.cpp)
endif()

quelmar_test(loading_tests
  loading/LoadingSupport.cpp
  loading/PluginLoadingTest.cpp
  loading/LifecycleTest.cpp
  loading/RegistryStoreTest.cpp
  loading/GuardTest.cpp
  loading/LoadReportTest.cpp
  loading/LoadNotesTest.cpp
  ${QUELMAR_LOADING_KEYS})

# The hostile plug-in matrix: the command-line host with a module that misbehaves
# at one call point (chosen by the environment) beside a good decoder, on Linux
# and under Wine.
quelmar_fixture_plugin(hostile HostilePlugin.cpp)
# Built like a shipped plug-in (with its own hidden C++ runtime where the build
# gives them one), while the other fixtures share the system's: what they throw
# is caught by the library either way.
quelmar_shipped_runtime(hostile)
if(TARGET quelmar_cli)
  add_test(NAME hostile_matrix COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/hostile/hostile_matrix.py
    $<TARGET_FILE:quelmar_cli> ${QUELMAR_FIXTURE_DIR} ${CMAKE_SHARED_MODULE_SUFFIX} "${CMAKE_CROSSCOMPILING_EMULATOR}"
    "${QUELMAR_SANITIZE}")
  set_tests_properties(hostile_matrix PROPERTIES TIMEOUT 600)
  # Under Wine its runs of the command-line host keep their settings (the
  # decoder order among them) in the registry that the Windows host tests share.
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set_tests_properties(hostile_matrix PROPERTIES RESOURCE_LOCK quelmar_wine_settings)
  endif()
  add_dependencies(quelmar_fixtures hostile quelmar_cli)
endif()
