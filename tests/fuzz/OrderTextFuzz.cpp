// SPDX-License-Identifier: MIT
// The stored text of the decoder order. Any text splits into keys that are not
// empty and hold no "?"; joining them gives the text with its runs of "?" made
// single and those at either end dropped; and keys split back from their joined
// text come back as they were.
//
// Input: the stored text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "core/OrderText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> keys = quelmar::core::SplitOrderKeys(text);
    for (const std::string& key : keys) FUZZ_CHECK(!key.empty() && key.find('?') == std::string::npos);

    std::string expected;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '?') {
            expected += text[i];
        } else if (!expected.empty() && expected.back() != '?') {
            expected += '?';
        }
    }
    if (!expected.empty() && expected.back() == '?') expected.pop_back();
    const std::string joined = quelmar::core::JoinOrderKeys(keys);
    FUZZ_CHECK(joined == expected);
    FUZZ_CHECK(quelmar::core::SplitOrderKeys(joined) == keys);
    return 0;
}
