# SPDX-License-Identifier: MIT
# Initialize over a folder of 200 fixture modules against a bare loop that loads
# the same files and looks up the two exports.
quelmar_benchmark(loading_bench LoadingBench.cpp ${PROJECT_SOURCE_DIR}/tests/support/TestSupport.cpp)
target_compile_definitions(loading_bench PRIVATE QUELMAR_BENCH_FIXTURE="load_decoder")
