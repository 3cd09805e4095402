// SPDX-License-Identifier: MIT
// The check of an https server's certificate that the platform needs beside
// libcurl's own.
#ifndef QUELMAR_PLUGINS_CURL_PEERCHECK_H
#define QUELMAR_PLUGINS_CURL_PEERCHECK_H

#include <curl/curl.h>

#include <string>

namespace quelmar::curl {

// On Linux libcurl verifies the certificate chain and the host name against the
// system's trusted authorities itself. On Windows its Schannel backend leaves
// that to the system's TLS layer, which not every implementation does, so every
// https connection is checked here too, with the system's chain engine and its
// SSL policy, before a request is sent on it.
class PeerCheck {
public:
    // Hooks the check into a transfer; the object must outlive it.
    void Attach(CURL* easy);
    // Why the check refused the transfer's server; empty when it did not.
    const std::string& Refusal() const { return refusal_; }

private:
    static int BeforeRequest(void* self, char* primaryIp, char* localIp, int primaryPort, int localPort);

    CURL* easy_ = nullptr;
    std::string refusal_;
};

}  // namespace quelmar::curl

#endif
