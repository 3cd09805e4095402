# SPDX-License-Identifier: MIT
# Fuzz targets (libFuzzer, with clang): configure with
#   -DQUELMAR_FUZZ=ON -DQUELMAR_SANITIZE=address,undefined,fuzzer-no-link
# and build fuzz_<name>. scripts/fuzz.sh does both and runs them; each keeps its
# seed inputs in tests/fuzz/corpus/<name>.
option(QUELMAR_FUZZ "Build the fuzz targets (needs clang)" OFF)
if(NOT QUELMAR_FUZZ)
  return()
endif()

function(quelmar_fuzz_target name source)
  add_executable(fuzz_${name} fuzz/${source})
  target_link_libraries(fuzz_${name} PRIVATE quelmar_internal)
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endfunction()

if(QUELMAR_LINUX)
  quelmar_fuzz_target(registry_file RegistryFileFuzz.cpp)
endif()
quelmar_fuzz_target(track_info TrackInfoFuzz.cpp)
quelmar_fuzz_target(path PathFuzz.cpp)
quelmar_fuzz_target(url_text UrlTextFuzz.cpp)
quelmar_fuzz_target(order_text OrderTextFuzz.cpp)
