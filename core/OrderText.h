// SPDX-License-Identifier: MIT
// The saved decoder order as the settings store keeps it: the order keys joined
// with "?" between two keys.
#ifndef QUELMAR_CORE_ORDERTEXT_H
#define QUELMAR_CORE_ORDERTEXT_H

#include <string>
#include <vector>

namespace quelmar::core {

// The keys of a stored text in order: "a??b?" gives a and b; empty keys are
// skipped.
std::vector<std::string> SplitOrderKeys(const std::string& text);
// The keys with "?" between two keys and none before the first or after the last.
std::string JoinOrderKeys(const std::vector<std::string>& keys);

}  // namespace quelmar::core

#endif
