# End-to-end tests: the shipped plug-ins loaded from a real folder, fed with files
# made by sox and with URLs of servers started on 127.0.0.1, and the command-line
# host run as a program. They need the Linux plug-ins and tools.
if(QUELMAR_LINUX AND TARGET zqsndfile AND TARGET zqsoxr AND TARGET zqcurl AND TARGET zqffmpeg)
  quelmar_test(plugin_tests e2e/PluginTest.cpp e2e/AudioPathTest.cpp e2e/PcmTest.cpp e2e/ShippedPlugins.cpp
    e2e/E2eSupport.cpp)
  target_include_directories(plugin_tests PRIVATE ${PROJECT_SOURCE_DIR}/plugins/common)
  target_compile_definitions(plugin_tests PRIVATE
    QUELMAR_E2E_PLUGIN_DIR="${QUELMAR_PLUGIN_BUILD_DIR}"
    QUELMAR_E2E_EXAMPLE_DIR="${CMAKE_BINARY_DIR}/examples")
  add_dependencies(plugin_tests zqsndfile zqsoxr zqcurl zqffmpeg zqtone)
endif()

if(QUELMAR_LINUX AND TARGET quelmar_cli AND TARGET zqsndfile AND TARGET zqsoxr AND TARGET zqcurl AND TARGET zqffmpeg)
  # Files in formats sox cannot write (AAC in M4A, AC-3 in Matroska).
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(E2E_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
  add_executable(e2e_make_compressed e2e/MakeCompressed.cpp)
  target_link_libraries(e2e_make_compressed PRIVATE PkgConfig::E2E_FFMPEG)
  quelmar_test(cli_tests e2e/CliTest.cpp e2e/MediaTest.cpp e2e/OnDemandTest.cpp e2e/E2eSupport.cpp)
  target_compile_definitions(cli_tests PRIVATE
    QUELMAR_E2E_PLUGIN_DIR="${QUELMAR_PLUGIN_BUILD_DIR}"
    QUELMAR_E2E_EXAMPLE_DIR="${CMAKE_BINARY_DIR}/examples"
    QUELMAR_E2E_CLI="$<TARGET_FILE:quelmar_cli>"
    QUELMAR_E2E_MAKE_COMPRESSED="$<TARGET_FILE:e2e_make_compressed>")
  add_dependencies(cli_tests zqsndfile zqsoxr zqcurl zqffmpeg quelmar_cli e2e_make_compressed)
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
