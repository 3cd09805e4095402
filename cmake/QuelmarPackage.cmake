# SPDX-License-Identifier: MIT
# The Windows packages of an installation (`cmake --build BUILD --target package`):
#   quelmar-VERSION-win32-setup.exe   an NSIS installer into Program Files, with an
#                                     uninstaller and an entry in Add/Remove Programs;
#                                     /S installs silently
#   quelmar-VERSION-win32.zip         the same tree, for those who do not install
# (win64 in place of win32 for the 64-bit build). Both hold what `cmake --install`
# lays out: the program, the library, the plug-ins with their private libraries,
# the SDK, the licences and the docs.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(QUELMAR_PACKAGE_ARCH win64)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
else()
  set(QUELMAR_PACKAGE_ARCH win32)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES")
endif()
set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME Quelmar)
set(CPACK_PACKAGE_VENDOR Quelmar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Audio plug-in manager: library, plug-ins, command-line host and SDK")
set(CPACK_PACKAGE_FILE_NAME quelmar-${PROJECT_VERSION}-${QUELMAR_PACKAGE_ARCH})
set(CPACK_PACKAGE_INSTALL_DIRECTORY Quelmar)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Quelmar)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_NSIS_PACKAGE_NAME Quelmar)
set(CPACK_NSIS_DISPLAY_NAME "Quelmar ${PROJECT_VERSION}")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
# The installer leaves nothing behind when it is uninstalled: the vendor's key
# goes with the product's once it is empty.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "DeleteRegKey /ifempty SHCTX \"Software\\\\Quelmar\"")
# The installer's name differs from the zip's (CPack reads this file once per
# generator).
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/QuelmarPackageNames.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
  "if(CPACK_GENERATOR STREQUAL \"NSIS\")\n"
  "  set(CPACK_PACKAGE_FILE_NAME \"\${CPACK_PACKAGE_FILE_NAME}-setup\")\n"
  "endif()\n")
include(CPack)
