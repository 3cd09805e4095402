// SPDX-License-Identifier: MIT
// Standard input as an input of the command line ("-"). Decoders open files and
// may seek in them, so standard input is first copied to a private temporary
// file, which is removed with this object. Messages name it "stdin".
#ifndef QUELMAR_TOOLS_QUELMAR_STANDARDINPUT_H
#define QUELMAR_TOOLS_QUELMAR_STANDARDINPUT_H

#include <string>
#include <vector>

#include "ToolPlatform.h"

namespace quelmar::tool {

class StandardInput {
public:
    StandardInput() = default;
    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;

    static constexpr const char* kName = "stdin";
    static bool Names(const std::string& argument) { return argument == "-"; }

    // Copies standard input when one of `inputs` names it; false, with *error,
    // when it is named twice or cannot be copied.
    bool SpoolIfNamed(const std::vector<std::string>& inputs, std::string* error);
    // The file that holds it (empty before it is spooled).
    const std::string& Path() const { return file_.Path(); }
    // What to open for `argument`: the spooled file for "-", else the argument.
    const std::string& Open(const std::string& argument) const { return Names(argument) ? file_.Path() : argument; }

private:
    TemporaryFile file_;
};

}  // namespace quelmar::tool

#endif
