# SPDX-License-Identifier: MIT
# The conversion benchmark against sox (scripts/bench-convert.sh drives it):
# bench_signal writes the test signal and measures the quality of converted files
# against the exact signal; bench_floor is the same conversion with the libraries
# called directly; bench_converter times the libsoxr converter alone.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(BENCH_SNDFILE IMPORTED_TARGET sndfile)
endif()
if(BENCH_SNDFILE_FOUND)
  add_executable(bench_signal convert/Signal.cpp)
  target_link_libraries(bench_signal PRIVATE PkgConfig::BENCH_SNDFILE)
endif()
if(TARGET zqsoxr)
  quelmar_benchmark(bench_converter convert/ConverterBenchmark.cpp support/AllocationCount.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/TestSupport.cpp)
  target_compile_definitions(bench_converter PRIVATE QUELMAR_BENCH_PLUGIN_DIR="${QUELMAR_PLUGIN_BUILD_DIR}")
  add_dependencies(bench_converter zqsoxr)
endif()
if(PkgConfig_FOUND)
  pkg_check_modules(BENCH_SOXR IMPORTED_TARGET soxr)
endif()
if(BENCH_SNDFILE_FOUND AND BENCH_SOXR_FOUND)
  add_executable(bench_floor convert/Floor.cpp)
  target_link_libraries(bench_floor PRIVATE PkgConfig::BENCH_SNDFILE PkgConfig::BENCH_SOXR)
endif()
