// SPDX-License-Identifier: MIT
#include "StandardInput.h"

#include <algorithm>

#include "ToolPlatform.h"

namespace quelmar::tool {

// Counts the "-" arguments first: none leaves everything untouched, and more than one is refused
// before anything is read, as the stream can be consumed only once. Otherwise the temporary file
// is created and then filled through its path; after a failed copy it still belongs to `file_`,
// which removes it.
bool StandardInput::SpoolIfNamed(const std::vector<std::string>& inputs, std::string* error) {
    const auto named = std::count_if(inputs.begin(), inputs.end(), Names);
    if (named == 0) return true;
    if (named > 1) {
        *error = "standard input ('-') can be read only once";
        return false;
    }
    std::string problem;
    if (!file_.Create(TemporaryFolder(), kTemporaryPrefix + std::string("stdin."), kTemporaryPrefix, &problem, true)) {
        *error = "cannot keep standard input: " + problem;
        return false;
    }
    if (!CopyStandardInputTo(file_.Path(), &problem)) {
        *error = "cannot read standard input: " + problem;
        return false;
    }
    return true;
}

}  // namespace quelmar::tool
