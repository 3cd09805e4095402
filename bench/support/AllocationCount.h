// SPDX-License-Identifier: MIT
// The number of allocations (operator new, every form) the process has made: a
// benchmark linked with AllocationCount.cpp counts those of the modules it
// loads too.
#ifndef QUELMAR_BENCH_SUPPORT_ALLOCATIONCOUNT_H
#define QUELMAR_BENCH_SUPPORT_ALLOCATIONCOUNT_H

namespace quelmar::bench {

long long AllocationCount();

}  // namespace quelmar::bench

#endif
