// SPDX-License-Identifier: MIT
#include "core/OrderText.h"

namespace quelmar::core {

std::vector<std::string> SplitOrderKeys(const std::string& text) {
    std::vector<std::string> keys;
    std::string key;
    for (char c : text) {
        if (c != '?') {
            key += c;
        } else if (!key.empty()) {
            keys.push_back(key);
            key.clear();
        }
    }
    if (!key.empty()) keys.push_back(key);
    return keys;
}

std::string JoinOrderKeys(const std::vector<std::string>& keys) {
    std::string text;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) text += '?';
        text += keys[i];
    }
    return text;
}

}  // namespace quelmar::core
