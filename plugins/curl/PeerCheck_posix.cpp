// SPDX-License-Identifier: MIT
// libcurl on OpenSSL checks the server's certificate itself.
#include "PeerCheck.h"

namespace quelmar::curl {

void PeerCheck::Attach(CURL* easy) { easy_ = easy; }

}  // namespace quelmar::curl
