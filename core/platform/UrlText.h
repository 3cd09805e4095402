// SPDX-License-Identifier: MIT
// URLs in texts for people: messages, traces and reports show a URL without its
// user-info part, so that a password in it is never printed. Part of the support
// library (header only), for the downloader and the command-line host.
#ifndef QUELMAR_CORE_PLATFORM_URLTEXT_H
#define QUELMAR_CORE_PLATFORM_URLTEXT_H

#include <cctype>
#include <cstddef>
#include <string>

namespace quelmar {

namespace url_text_detail {

// A host (a name, an address or a bracketed IPv6 address) with an optional port
// begins at url[from] and ends at the end of the URL or at "/", "?" or "#".
inline bool HostFollows(const std::string& url, size_t from) {
    size_t i = from;
    if (i < url.size() && url[i] == '[') {
        const size_t close = url.find(']', i);
        if (close == std::string::npos) return false;
        i = close + 1;
    } else {
        const std::string allowed = "-._~%!$&'()*+,;=";
        while (i < url.size() && (std::isalnum(static_cast<unsigned char>(url[i])) || allowed.find(url[i]) != std::string::npos))
            ++i;
        if (i == from) return false;
    }
    if (i < url.size() && url[i] == ':') {
        ++i;
        while (i < url.size() && url[i] >= '0' && url[i] <= '9') ++i;
    }
    return i == url.size() || url[i] == '/' || url[i] == '?' || url[i] == '#';
}

}  // namespace url_text_detail

// The URL without the user name and password before its host:
// "ftp://user:secret@host/a.mp3" gives "ftp://host/a.mp3". Texts without "://"
// come back unchanged. The user-info ends at the last "@" before the first "/",
// "?" or "#". A password that holds one of those unencoded ends that part early
// ("http://user:pa/ss@host/"): when the part has no host after its "@", or has no
// "@" and a ":" that no port number follows, the user-info ends at the last "@"
// of the URL that a host follows. (A password whose beginning up to such a
// character is a port number makes a URL of another host, which is shown as it
// is.)
inline std::string UrlWithoutUserInfo(const std::string& url) {
    using url_text_detail::HostFollows;
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const size_t start = scheme + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) end = url.size();
    size_t at = end > start ? url.find_last_of('@', end - 1) : std::string::npos;
    if (at != std::string::npos && at < start) at = std::string::npos;
    bool beyond = at != std::string::npos && !HostFollows(url, at + 1);
    if (at == std::string::npos) {
        const size_t colon = url.find(':', start);
        if (colon < end) {
            bool port = colon + 1 < end;
            for (size_t i = colon + 1; i < end; ++i) port = port && url[i] >= '0' && url[i] <= '9';
            beyond = !port;
        }
    }
    if (beyond) {
        for (size_t i = url.size(); i-- > end;) {
            if (url[i] == '@' && HostFollows(url, i + 1)) {
                at = i;
                break;
            }
        }
    }
    if (at == std::string::npos) return url;
    return url.substr(0, start) + url.substr(at + 1);
}

}  // namespace quelmar

#endif
