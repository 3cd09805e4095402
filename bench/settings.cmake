# Reading the settings file with long values spread over many lines.
if(NOT WIN32)
  quelmar_benchmark(settings_bench settings/SettingsFileBench.cpp)
endif()
