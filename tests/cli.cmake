# SPDX-License-Identifier: MIT
# The command line's own pieces: the progress line, the manual page and the
# shell completions.
if(TARGET quelmar_cli)
  set(QUELMAR_TOOL_DIR ${PROJECT_SOURCE_DIR}/tools/quelmar)
  add_executable(cli_progress_tests cli/ProgressTest.cpp ${QUELMAR_TOOL_DIR}/Progress.cpp
    ${QUELMAR_TOOL_DIR}/ToolPlatform.cpp ${QUELMAR_TOOL_DIR}/ToolPlatform_${QUELMAR_PLATFORM_DIR}.cpp)
  target_include_directories(cli_progress_tests PRIVATE ${QUELMAR_TOOL_DIR})
  target_link_libraries(cli_progress_tests PRIVATE quelmar_support ${QUELMAR_GTEST})
  if(QUELMAR_LINUX)
    find_package(Threads REQUIRED)
    target_link_libraries(cli_progress_tests PRIVATE Threads::Threads)
  endif()
  add_test(NAME cli_progress_tests COMMAND cli_progress_tests)

  if(QUELMAR_LINUX)
    add_test(NAME cli_completion COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli/completion-test.sh
      ${QUELMAR_TOOL_DIR}/share/quelmar.bash ${QUELMAR_TOOL_DIR}/share/_quelmar)
    # In interactive shells, in a terminal of tmux.
    add_test(NAME cli_completion_in_shells COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli/completion-shell-test.sh
      $<TARGET_FILE_DIR:quelmar_cli> ${QUELMAR_TOOL_DIR}/share/quelmar.bash ${QUELMAR_TOOL_DIR}/share/_quelmar
      ${QUELMAR_FIXTURE_DIR} ${CMAKE_BINARY_DIR}/examples)
    set_tests_properties(cli_completion_in_shells PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
    add_test(NAME cli_runpath_is_absolute COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli/runpath-test.sh
      $<TARGET_FILE:quelmar_cli>)
    add_test(NAME cli_docs COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli/docs-test.sh $<TARGET_FILE:quelmar_cli>
      ${QUELMAR_TOOL_DIR}/share/quelmar.1 ${QUELMAR_TOOL_DIR}/share/quelmar.bash ${QUELMAR_TOOL_DIR}/share/_quelmar)
  endif()
endif()
