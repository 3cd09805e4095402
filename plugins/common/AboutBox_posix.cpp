// About box for POSIX systems: the text goes to standard error.
#include <cstdio>

#include "AboutBox.h"

namespace quelmar::plugins {

bool ShowAboutBox(const char* title, const char* text) {
    std::fprintf(stderr, "%s\n%s\n", title, text);
    return true;
}

}  // namespace quelmar::plugins
