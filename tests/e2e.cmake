# SPDX-License-Identifier: MIT
# End-to-end tests: the shipped plug-ins loaded from a real folder, fed with files
# made by sox and with URLs of servers started on 127.0.0.1, and the command-line
# host run as a program. They need the Linux plug-ins and tools.
if(QUELMAR_LINUX AND TARGET zqsndfile AND TARGET zqsoxr AND TARGET zqcurl AND TARGET zqffmpeg)
  find_package(PkgConfig REQUIRED)
  # FLAC of 32-bit samples, which only libFLAC writes.
  pkg_check_modules(E2E_FLAC REQUIRED IMPORTED_TARGET flac)
  add_executable(e2e_make_wide_flac e2e/MakeWideFlac.cpp)
  target_link_libraries(e2e_make_wide_flac PRIVATE PkgConfig::E2E_FLAC)
  quelmar_test(plugin_tests e2e/PluginTest.cpp e2e/AudioPathTest.cpp e2e/PcmTest.cpp e2e/ShippedPlugins.cpp
    e2e/E2eSupport.cpp)
  target_include_directories(plugin_tests PRIVATE ${PROJECT_SOURCE_DIR}/plugins/common)
  target_compile_definitions(plugin_tests PRIVATE
    QUELMAR_E2E_PLUGIN_DIR="${QUELMAR_PLUGIN_BUILD_DIR}"
    QUELMAR_E2E_EXAMPLE_DIR="${CMAKE_BINARY_DIR}/examples"
    QUELMAR_E2E_MAKE_WIDE_FLAC="$<TARGET_FILE:e2e_make_wide_flac>")
  add_dependencies(plugin_tests zqsndfile zqsoxr zqcurl zqffmpeg zqtone e2e_make_wide_flac)
endif()

if(QUELMAR_LINUX AND TARGET quelmar_cli AND TARGET zqsndfile AND TARGET zqsoxr AND TARGET zqcurl AND TARGET zqffmpeg)
  # Files in formats sox cannot write (AAC in M4A, AC-3 in Matroska).
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(E2E_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
  add_executable(e2e_make_compressed e2e/MakeCompressed.cpp)
  target_link_libraries(e2e_make_compressed PRIVATE PkgConfig::E2E_FFMPEG)
  quelmar_test(cli_tests e2e/CliTest.cpp e2e/CliReportTest.cpp e2e/MediaTest.cpp e2e/TagsTest.cpp e2e/OnDemandTest.cpp e2e/LibraryTest.cpp
    e2e/E2eSupport.cpp)
  target_link_libraries(cli_tests PRIVATE quelmar_json)
  target_compile_definitions(cli_tests PRIVATE
    QUELMAR_E2E_PLUGIN_DIR="${QUELMAR_PLUGIN_BUILD_DIR}"
    QUELMAR_E2E_EXAMPLE_DIR="${CMAKE_BINARY_DIR}/examples"
    QUELMAR_E2E_CLI="$<TARGET_FILE:quelmar_cli>"
    QUELMAR_E2E_MAKE_COMPRESSED="$<TARGET_FILE:e2e_make_compressed>"
    QUELMAR_E2E_MAKE_WIDE_FLAC="$<TARGET_FILE:e2e_make_wide_flac>")
  get_property(audio_only_ffmpeg GLOBAL PROPERTY QUELMAR_AUDIO_ONLY_FFMPEG)
  target_compile_definitions(cli_tests PRIVATE QUELMAR_E2E_AUDIO_ONLY_FFMPEG=$<BOOL:${audio_only_ffmpeg}>)
  # Whether no shipped binary needs the system's C++ runtime (the tag module's
  # TagLib among them).
  set(own_cxx_runtime OFF)
  if(QUELMAR_STATIC_CXX_RUNTIME AND TARGET quelmar_linux_taglib)
    set(own_cxx_runtime ON)
  endif()
  target_compile_definitions(cli_tests PRIVATE QUELMAR_E2E_OWN_CXX_RUNTIME=$<BOOL:${own_cxx_runtime}>)
  add_dependencies(cli_tests zqsndfile zqsoxr zqcurl zqffmpeg quelmar_cli e2e_make_compressed e2e_make_wide_flac)
endif()

# The command-line host with the example plug-in, on every platform (under Wine
# for the Windows build): the plug-in loads, and a tone file named
# "Artist - Title.tone" shows its decoder, format and file-name completion.
if(TARGET quelmar_cli AND TARGET zqtone)
  set(QUELMAR_TONE_FILE "${CMAKE_BINARY_DIR}/tone-input/Tone Band - Tone Song.tone")
  file(WRITE ${QUELMAR_TONE_FILE} "440 1.5\n")
  add_test(NAME cli_list_example COMMAND quelmar_cli --plugins ${CMAKE_BINARY_DIR}/examples list)
  set_tests_properties(cli_list_example PROPERTIES
    PASS_REGULAR_EXPRESSION "Decoders \\(tried in this order\\):.*1 Tone example decoder +Quelmar examples +zqtone.*Encoders:.*WAV example encoder +Quelmar examples +zqwavwriter")
  add_test(NAME cli_info_example COMMAND quelmar_cli --plugins ${CMAKE_BINARY_DIR}/examples info ${QUELMAR_TONE_FILE})
  set_tests_properties(cli_info_example PROPERTIES
    PASS_REGULAR_EXPRESSION "Decoder: +Tone example decoder \\(zqtone[^)]*\\).*44100 Hz, 16 bits, 1 channel.*Duration: +0:01\\.500.*Artist: +Tone Band.*Title: +Tone Song")
  add_test(NAME cli_info_missing COMMAND quelmar_cli --plugins ${CMAKE_BINARY_DIR}/examples info
    ${CMAKE_BINARY_DIR}/tone-input/missing.tone)
  set_tests_properties(cli_info_missing PROPERTIES WILL_FAIL TRUE)
  add_dependencies(quelmar_fixtures zqtone quelmar_cli)
  if(TARGET zqwavwriter)
    add_test(NAME cli_convert_example COMMAND ${CMAKE_COMMAND}
      -DQUELMAR=$<TARGET_FILE:quelmar_cli> "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
      -DPLUGINS=${CMAKE_BINARY_DIR}/examples "-DINPUT=${QUELMAR_TONE_FILE}"
      -DOUTDIR=${CMAKE_BINARY_DIR}/tone-output -P ${CMAKE_CURRENT_SOURCE_DIR}/e2e/ConvertExample.cmake)
    add_dependencies(quelmar_fixtures zqwavwriter)
  endif()
endif()

# The Windows command-line host with the four shipped plug-ins under Wine, driven
# from the build machine: sox makes the files, Python serves http, https and ftp
# on 127.0.0.1, and a program built for the build machine writes AAC in M4A.
if(QUELMAR_WINDOWS AND CMAKE_CROSSCOMPILING AND TARGET quelmar_cli AND TARGET zqsndfile AND TARGET zqsoxr
   AND TARGET zqcurl AND TARGET zqffmpeg)
  add_executable(e2e_trust_certificate e2e/TrustCertificate.cpp)
  target_link_libraries(e2e_trust_certificate PRIVATE crypt32)

  find_program(QUELMAR_HOST_CXX NAMES c++ g++ REQUIRED)
  set(QUELMAR_HOST_MAKE_COMPRESSED ${CMAKE_BINARY_DIR}/host/e2e_make_compressed)
  add_custom_command(OUTPUT ${QUELMAR_HOST_MAKE_COMPRESSED}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
    COMMAND sh -c [[exec "$0" -O1 -o "$1" "$2" $(env -u PKG_CONFIG_LIBDIR -u PKG_CONFIG_PATH -u PKG_CONFIG_SYSROOT_DIR pkg-config --cflags --libs libavformat libavcodec libavutil)]]
      ${QUELMAR_HOST_CXX} ${QUELMAR_HOST_MAKE_COMPRESSED} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/MakeCompressed.cpp
    DEPENDS e2e/MakeCompressed.cpp VERBATIM)
  add_custom_target(e2e_host_make_compressed ALL DEPENDS ${QUELMAR_HOST_MAKE_COMPRESSED})
  # What the Linux plug-ins deliver, decoded on the build machine with its own
  # FFmpeg and libsndfile.
  set(QUELMAR_HOST_DECODE_REFERENCE ${CMAKE_BINARY_DIR}/host/e2e_decode_reference)
  add_custom_command(OUTPUT ${QUELMAR_HOST_DECODE_REFERENCE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
    COMMAND sh -c [[exec "$0" -O1 -std=c++17 -I"$3" -I"$4" -o "$1" "$2" $(env -u PKG_CONFIG_LIBDIR -u PKG_CONFIG_PATH -u PKG_CONFIG_SYSROOT_DIR pkg-config --cflags --libs libavformat libavcodec libavutil libswresample sndfile)]]
      ${QUELMAR_HOST_CXX} ${QUELMAR_HOST_DECODE_REFERENCE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/DecodeReference.cpp
      ${PROJECT_SOURCE_DIR}/plugins/common ${PROJECT_SOURCE_DIR}/include
    DEPENDS e2e/DecodeReference.cpp ${PROJECT_SOURCE_DIR}/plugins/common/Pcm.h VERBATIM)
  add_custom_target(e2e_host_decode_reference ALL DEPENDS ${QUELMAR_HOST_DECODE_REFERENCE})
  set(QUELMAR_HOST_MAKE_WIDE_FLAC ${CMAKE_BINARY_DIR}/host/e2e_make_wide_flac)
  add_custom_command(OUTPUT ${QUELMAR_HOST_MAKE_WIDE_FLAC}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
    COMMAND sh -c [[exec "$0" -O1 -o "$1" "$2" $(env -u PKG_CONFIG_LIBDIR -u PKG_CONFIG_PATH -u PKG_CONFIG_SYSROOT_DIR pkg-config --cflags --libs flac)]]
      ${QUELMAR_HOST_CXX} ${QUELMAR_HOST_MAKE_WIDE_FLAC} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/MakeWideFlac.cpp
    DEPENDS e2e/MakeWideFlac.cpp VERBATIM)
  add_custom_target(e2e_host_make_wide_flac ALL DEPENDS ${QUELMAR_HOST_MAKE_WIDE_FLAC})

  # A plug-in whose DLL imports a library that is not there.
  add_library(e2e_absent SHARED e2e/AbsentLibrary.cpp)
  set_target_properties(e2e_absent PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e-absent)
  add_library(zqmissingdependency MODULE e2e/MissingDependency.cpp)
  target_link_libraries(zqmissingdependency PRIVATE quelmar_sdk e2e_absent)
  set_target_properties(zqmissingdependency PROPERTIES PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e-missing-dependency)

  add_test(NAME windows_cli_tests COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/windows_cli_test.py)
  set_tests_properties(windows_cli_tests PROPERTIES TIMEOUT 900 ENVIRONMENT
    "QUELMAR_E2E_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR};QUELMAR_E2E_CLI=$<TARGET_FILE:quelmar_cli>;QUELMAR_E2E_PLUGIN_DIR=${QUELMAR_PLUGIN_BUILD_DIR};QUELMAR_E2E_TRUST=$<TARGET_FILE:e2e_trust_certificate>;QUELMAR_E2E_MAKE_COMPRESSED=${QUELMAR_HOST_MAKE_COMPRESSED};QUELMAR_E2E_DECODE_REFERENCE=${QUELMAR_HOST_DECODE_REFERENCE};QUELMAR_E2E_MAKE_WIDE_FLAC=${QUELMAR_HOST_MAKE_WIDE_FLAC};QUELMAR_E2E_MISSING_DEPENDENCY=$<TARGET_FILE:zqmissingdependency>;QUELMAR_E2E_HOSTILE=$<TARGET_FILE:hostile>")
  add_dependencies(quelmar_fixtures zqsndfile zqsoxr zqcurl zqffmpeg quelmar_cli e2e_trust_certificate
    zqmissingdependency hostile)
  # The command-line host keeps its settings in Wine's registry, which these
  # tests share: one at a time.
  foreach(test windows_cli_tests cli_list_example cli_info_example cli_info_missing cli_convert_example)
    if(TEST ${test})
      set_tests_properties(${test} PROPERTIES RESOURCE_LOCK quelmar_wine_settings)
    endif()
  endforeach()
endif()
