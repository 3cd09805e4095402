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

quelmar_test(ui_tests
  ui/FakeDialogs.cpp
  ui/DialogFixtures.cpp
  ui/SettingsDialogTest.cpp
  ui/ArtistTitleDialogTest.cpp)

if(WIN32)
  # The native dialogs, built from resources linked into the test program as
  # they are into the library.
  quelmar_test(ui_win32_tests ui/DialogFixtures.cpp ui/Win32DialogTest.cpp ${QUELMAR_RESOURCE_FILES})
endif()
