# SPDX-License-Identifier: MIT
# Reading the settings file with long values spread over many lines.
if(QUELMAR_LINUX)
  quelmar_benchmark(settings_bench settings/SettingsFileBench.cpp)
endif()
