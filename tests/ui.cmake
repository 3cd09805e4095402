# SPDX-License-Identifier: MIT
# The settings dialogs: their logic against a recording view, with real fixture
# plug-ins; on Linux the wxWidgets dialogs under a virtual display, on Windows
# the native ones.

# One module per component; the names and kinds the tests expect.
quelmar_fixture_plugin(dialog_decoder_a DialogComponent.cpp DIALOG_FIXTURE_TYPE=3
  "DIALOG_FIXTURE_NAME=\"Decoder A\"" "DIALOG_FIXTURE_VENDOR=\"Vendor A\"" DIALOG_FIXTURE_HAS_ABOUT=1
  DIALOG_FIXTURE_CONFIGURABLE)
quelmar_fixture_plugin(dialog_decoder_b DialogComponent.cpp DIALOG_FIXTURE_TYPE=3
  "DIALOG_FIXTURE_NAME=\"Decoder B\"" "DIALOG_FIXTURE_VENDOR=\"Vendor B\"" DIALOG_FIXTURE_HAS_ABOUT=0)
quelmar_fixture_plugin(dialog_decoder_c DialogComponent.cpp DIALOG_FIXTURE_TYPE=3
  "DIALOG_FIXTURE_NAME=\"Decoder C\"" DIALOG_FIXTURE_CONFIGURABLE)
quelmar_fixture_plugin(dialog_encoder DialogComponent.cpp DIALOG_FIXTURE_TYPE=4
  "DIALOG_FIXTURE_NAME=\"Encoder\"" "DIALOG_FIXTURE_VENDOR=\"Vendor E\"" DIALOG_FIXTURE_HAS_ABOUT=1)
quelmar_fixture_plugin(dialog_converter DialogComponent.cpp DIALOG_FIXTURE_TYPE=5
  "DIALOG_FIXTURE_NAME=\"Converter\"")
quelmar_fixture_plugin(dialog_downloader DialogComponent.cpp DIALOG_FIXTURE_TYPE=6
  "DIALOG_FIXTURE_NAME=\"Downloader\"" "DIALOG_FIXTURE_VENDOR=\"Vendor D\"")
quelmar_fixture_plugin(dialog_unlisted DialogComponent.cpp DIALOG_FIXTURE_TYPE=7
  "DIALOG_FIXTURE_NAME=\"Unlisted\"")

# Built on the plug-in kit: its about box goes to the manager's message box.
quelmar_fixture_plugin(dialog_about AboutComponent.cpp)

quelmar_test(ui_tests
  ui/FakeDialogs.cpp
  ui/DialogFixtures.cpp
  ui/MessageBoxTest.cpp
  ui/SettingsDialogTest.cpp
  ui/ArtistTitleDialogTest.cpp)

# The kind pictures (res/kinds.bmp) are what the script draws from the table of
# component kinds: a change to the table without a new bitmap fails here.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME ui_kind_pictures_match_kinds
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/res/make-kind-pictures.py --check)
endif()

if(QUELMAR_WINDOWS)
  # The native dialogs, built from resources linked into the test program as
  # they are into the library.
  quelmar_test(ui_win32_tests ui/DialogFixtures.cpp ui/Win32DialogTest.cpp ui/Win32TemplateTest.cpp
    ${QUELMAR_RESOURCE_FILES})
endif()

if(QUELMAR_LINUX AND TARGET quelmar_dialogs)
  # The wxWidgets dialogs. The test program holds the library's code, so it
  # finds the dialog module in the private folder beside itself: there lies the
  # module's test build, which lets the tests drive the dialogs.
  quelmar_test(ui_wx_tests ui/DialogFixtures.cpp ui/WxDialogTest.cpp)
  target_compile_definitions(ui_wx_tests PRIVATE QUELMAR_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
  set_target_properties(ui_wx_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/ui-wx-tests)
  add_dependencies(ui_wx_tests quelmar_dialogs_testing)
  # On a virtual display; screenshots of both dialogs land in build/screenshots.
  add_test(NAME ui_wx_xvfb COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/ui/run-with-xvfb.sh $<TARGET_FILE:ui_wx_tests>)
  set_tests_properties(ui_wx_xvfb PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
  add_test(NAME ui_wx_xvfb_large_text COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/ui/run-with-xvfb.sh
    $<TARGET_FILE:ui_wx_tests> --gtest_filter=WxDialogOnDisplay.PicturesFollowTheText)
  set_tests_properties(ui_wx_xvfb_large_text PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77
    ENVIRONMENT "GDK_DPI_SCALE=2")
  add_test(NAME ui_wx_unusable_display COMMAND ui_wx_tests --gtest_filter=WxDialog.*Unusable*)
  set_tests_properties(ui_wx_unusable_display PROPERTIES TIMEOUT 60
    ENVIRONMENT "DISPLAY=:7913;WAYLAND_DISPLAY=;QUELMAR_TEST_UNUSABLE_DISPLAY=1")

  # A host with a wxWidgets window of its own opens the dialog from it.
  find_package(wxWidgets 3.2 COMPONENTS core base)
  if(wxWidgets_FOUND)
    quelmar_test(ui_wx_host_tests ui/DialogFixtures.cpp ui/WxHostTest.cpp)
    target_include_directories(ui_wx_host_tests PRIVATE ${wxWidgets_INCLUDE_DIRS})
    target_compile_definitions(ui_wx_host_tests PRIVATE ${wxWidgets_DEFINITIONS})
    target_compile_options(ui_wx_host_tests PRIVATE ${wxWidgets_CXX_FLAGS})
    target_link_libraries(ui_wx_host_tests PRIVATE ${wxWidgets_LIBRARIES})
    set_target_properties(ui_wx_host_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/ui-wx-tests)
    add_dependencies(ui_wx_host_tests quelmar_dialogs_testing)
    add_test(NAME ui_wx_host_xvfb COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/ui/run-with-xvfb.sh
      $<TARGET_FILE:ui_wx_host_tests>)
    set_tests_properties(ui_wx_host_xvfb PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
  endif()

  # A host without a display must not pull in a GUI toolkit: the library itself
  # does not depend on wxWidgets or GTK.
  add_test(NAME ui_library_without_gui COMMAND sh -c
    "! objdump -p \"$1\" | grep -E 'NEEDED.*(wx_|gtk|gdk|X11)'" sh $<TARGET_FILE:quelmar>)
  # The shipped module exports its entry point and nothing else: no test hook, no
  # weak copies of the toolkit's code.
  add_test(NAME ui_dialog_module_exports COMMAND sh -c
    "exported=$(nm -D --defined-only \"$1\" | awk '{print $3}'); echo $exported; test \"$exported\" = QuelmarDialogsToolkit"
    sh $<TARGET_FILE:quelmar_dialogs>)
endif()
