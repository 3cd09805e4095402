// The parts of ToolPlatform.h that are the same on every platform.
#include <random>

#include "ToolPlatform.h"

namespace quelmar::tool {

std::string CreateUniqueFile(const std::string& folder, const std::string& prefix, std::string* error) {
    std::random_device seed;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 10; ++i) name += kLetters[seed() % (sizeof kLetters - 1)];
        const std::string path = JoinPath(folder, name + ".part");
        bool exists = false;
        std::string reason;
        if (CreateNewFile(path, &exists, &reason)) return path;
        if (!exists) {
            *error = "cannot create a file in " + folder + ": " + reason;
            return std::string();
        }
    }
    *error = "cannot find a free temporary name in " + folder;
    return std::string();
}

}  // namespace quelmar::tool
