# End-to-end tests: the shipped plug-ins loaded from a real folder, fed with files
# made by sox and with URLs of servers started on 127.0.0.1, and the command-line
# host run as a program. They need the Linux plug-ins and tools.
if(NOT WIN32 AND TARGET zqsndfile AND TARGET zqsoxr AND TARGET zqcurl)
  quelmar_test(plugin_tests e2e/PluginTest.cpp e2e/ShippedPlugins.cpp e2e/E2eSupport.cpp)
  target_include_directories(plugin_tests PRIVATE ${PROJECT_SOURCE_DIR}/plugins/common)
  target_compile_definitions(plugin_tests PRIVATE
    QUELMAR_E2E_PLUGIN_DIR="${QUELMAR_PLUGIN_BUILD_DIR}"
    QUELMAR_E2E_EXAMPLE_DIR="${CMAKE_BINARY_DIR}/examples")
  add_dependencies(plugin_tests zqsndfile zqsoxr zqcurl)
endif()
