# SPDX-License-Identifier: MIT
# The audio path: adapter overhead, allocations per converting read, OpenSource
# with 50 decoders. Run: build/bin/audio_bench
quelmar_benchmark(audio_bench audio/AudioBench.cpp support/AllocationCount.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/TestSupport.cpp)
