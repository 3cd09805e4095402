# SPDX-License-Identifier: MIT
# The SDK as hosts and plug-ins use it: the version of the library a host loads,
# the example host of docs/host-guide.md, and an installation that hosts and
# plug-ins outside the tree build against.

# Linked with the shared library itself, as a host is.
add_executable(sdk_tests sdk/LibraryVersionTest.cpp sdk/ExamplePluginsTest.cpp sdk/TextTest.cpp
  sdk/LoadedLibrary_${QUELMAR_PLATFORM_DIR}.cpp)
target_link_libraries(sdk_tests PRIVATE quelmar ${QUELMAR_GTEST})
target_compile_definitions(sdk_tests PRIVATE QUELMAR_EXAMPLE_DIR="${CMAKE_BINARY_DIR}/examples")
add_dependencies(sdk_tests zqtone zqwavwriter)
if(QUELMAR_WINDOWS)
  target_link_libraries(sdk_tests PRIVATE version)
elseif(QUELMAR_LINUX)
  target_link_libraries(sdk_tests PRIVATE ${CMAKE_DL_LIBS})
endif()
add_test(NAME sdk_tests COMMAND sdk_tests)
set_tests_properties(sdk_tests PROPERTIES ENVIRONMENT QUELMAR_REGISTRY=${CMAKE_BINARY_DIR}/sdk-tests/registry.reg)

# Every code block of the host guide is a piece of the example host, which the
# build compiles and which runs here with the example plug-ins.
add_test(NAME sdk_host_guide_snippets COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/sdk/guide-snippets.sh
  ${PROJECT_SOURCE_DIR}/docs/host-guide.md ${PROJECT_SOURCE_DIR}/examples/host/ExampleHost.cpp
  ${PROJECT_SOURCE_DIR}/examples/host/CMakeLists.txt)
if(TARGET example-host AND TARGET zqtone AND TARGET zqwavwriter)
  set(QUELMAR_HOST_TONE "${CMAKE_BINARY_DIR}/host-input/Tone Band - Tone Song.tone")
  file(WRITE ${QUELMAR_HOST_TONE} "440 0.5\n")
  # The host takes absolute paths in the platform's form: under Wine a drive path
  # on Z:, which stands for the root folder.
  set(tone_argument ${QUELMAR_HOST_TONE})
  if(QUELMAR_WINDOWS)
    string(REPLACE "/" "\\" tone_argument "Z:${QUELMAR_HOST_TONE}")
  endif()
  add_test(NAME sdk_example_host COMMAND example-host ${CMAKE_BINARY_DIR}/examples ${tone_argument}
    ${CMAKE_BINARY_DIR}/host-input/out.wav)
  set_tests_properties(sdk_example_host PROPERTIES PASS_REGULAR_EXPRESSION
    "decoder +Tone example decoder.*encoder +WAV example encoder.*format: 44100 Hz, 16 bits, 1 channels.*artist: Tone Band.*title: Tone Song.*read 44100 bytes")
  add_test(NAME sdk_example_host_missing COMMAND example-host ${CMAKE_BINARY_DIR}/examples
    ${CMAKE_BINARY_DIR}/host-input/missing.tone)
  set_tests_properties(sdk_example_host_missing PROPERTIES WILL_FAIL TRUE)
  add_dependencies(quelmar_fixtures example-host zqtone zqwavwriter)
  if(TARGET zqsoxr AND QUELMAR_LINUX)
    # With a converter beside the examples the host reads the tone as 48 kHz
    # 24-bit stereo: one second at 44.1 kHz is 48000 frames of 6 bytes. (Linux
    # paths and module links; the Windows host is tested by windows_cli_tests.)
    set(QUELMAR_HOST_PLUGINS ${CMAKE_BINARY_DIR}/host-plugins)
    file(MAKE_DIRECTORY ${QUELMAR_HOST_PLUGINS})
    foreach(module ${CMAKE_BINARY_DIR}/examples/zqtone.so ${CMAKE_BINARY_DIR}/examples/zqwavwriter.so
                   ${QUELMAR_PLUGIN_BUILD_DIR}/zqsoxr.so)
      get_filename_component(name ${module} NAME)
      file(CREATE_LINK ${module} ${QUELMAR_HOST_PLUGINS}/${name} SYMBOLIC)
    endforeach()
    add_dependencies(quelmar_fixtures zqsoxr)
    file(WRITE "${CMAKE_BINARY_DIR}/host-input/Tone Band - One Second.tone" "440 1\n")
    add_test(NAME sdk_example_host_converts COMMAND example-host ${QUELMAR_HOST_PLUGINS}
      "${CMAKE_BINARY_DIR}/host-input/Tone Band - One Second.tone" ${CMAKE_BINARY_DIR}/host-input/converted.wav
      48000 24 2)
    set_tests_properties(sdk_example_host_converts PROPERTIES PASS_REGULAR_EXPRESSION
      "converter .*format: 48000 Hz, 24 bits, 2 channels.*read 2[0-9][0-9][0-9][0-9][0-9] bytes")
  endif()
endif()

# An installation, with the example host and plug-ins built outside the tree
# against it. A sanitizer build is left out: its library needs the sanitizer
# runtime in every program that loads it.
if(NOT QUELMAR_SANITIZE AND TARGET example-host AND TARGET zqtone AND TARGET zqwavwriter AND TARGET quelmar_cli)
  set(QUELMAR_INSTALL_TEST_ARGS ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/sdk-install)
  if(CMAKE_TOOLCHAIN_FILE)
    get_filename_component(toolchain ${CMAKE_TOOLCHAIN_FILE} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
    list(APPEND QUELMAR_INSTALL_TEST_ARGS ${toolchain})
  endif()
  add_test(NAME sdk_install COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/sdk/install-test.sh ${QUELMAR_INSTALL_TEST_ARGS})
  set_tests_properties(sdk_install PROPERTIES TIMEOUT 600)
endif()

# debian/changelog is the project's changelog: its newest entry is this version.
if(QUELMAR_LINUX)
  add_test(NAME sdk_changelog_names_the_version COMMAND sh -c
    "head -n 1 \"$1\" | grep -F \"quelmar ($2)\" || { echo \"$1 does not begin with version $2\"; exit 1; }"
    sh ${PROJECT_SOURCE_DIR}/debian/changelog ${PROJECT_VERSION})
endif()
