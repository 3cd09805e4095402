// SPDX-License-Identifier: MIT
// URLs shown without their user-info. Any text gives its own beginning up to
// "://" and an end of itself; a URL made of a user, a password, a host, a port
// and a path gives exactly the URL without user and password, also when the
// password holds "/", "?", "#", ":" or "@" (but not both "@" and one of the
// others, which makes a URL with another path, and not a password whose part
// before its first "/", "?" or "#" is a port number: that URL names another host).
//
// Input: any text; its bytes up to three zero bytes, when present, also give the
// user, the password, the host and the path of a URL to build.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "core/platform/UrlText.h"

namespace {

// The bytes of `text` that `allowed` lets through.
template <class Allowed>
std::string Only(const std::string& text, Allowed allowed) {
    std::string out;
    for (char c : text)
        if (allowed(c)) out += c;
    return out;
}

bool Lower(char c) { return c >= 'a' && c <= 'z'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string shown = quelmar::UrlWithoutUserInfo(input);
    const size_t scheme = input.find("://");
    if (scheme == std::string::npos) {
        FUZZ_CHECK(shown == input);
    } else {
        FUZZ_CHECK(shown.size() <= input.size());
        FUZZ_CHECK(shown.compare(0, scheme + 3, input, 0, scheme + 3) == 0);
        FUZZ_CHECK(input.compare(input.size() - (shown.size() - scheme - 3), std::string::npos, shown, scheme + 3,
                                 std::string::npos) == 0);
    }

    size_t parts[3];
    size_t from = 0;
    for (size_t& p : parts) {
        p = input.find('\0', from);
        if (p == std::string::npos) return 0;
        from = p + 1;
    }
    const std::string user = Only(input.substr(0, parts[0]), Lower);
    const std::string password = Only(input.substr(parts[0] + 1, parts[1] - parts[0] - 1),
                                      [](char c) { return c > ' ' && c < 0x7f; });
    const std::string host = Only(input.substr(parts[1] + 1, parts[2] - parts[1] - 1),
                                  [](char c) { return Lower(c) || c == '.'; });
    const std::string rest = input.substr(parts[2] + 1);
    const std::string port = Only(rest.substr(0, 5), Digit);
    const std::string path = "/" + Only(rest, [](char c) { return Lower(c) || c == '/' || c == '.'; });
    if (host.empty() || password.empty()) return 0;
    const std::string before = password.substr(0, password.find_first_of("/?#"));
    if (before.size() < password.size() && !before.empty() && Only(before, Digit) == before) return 0;
    if (before.size() < password.size() && password.find('@') != std::string::npos) return 0;
    const std::string address = host + (port.empty() ? "" : ":" + port) + path;
    const std::string url = "http://" + user + ":" + password + "@" + address;
    FUZZ_CHECK(quelmar::UrlWithoutUserInfo(url) == "http://" + address);
    return 0;
}
