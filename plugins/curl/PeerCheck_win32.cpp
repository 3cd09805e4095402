// SPDX-License-Identifier: MIT
// The server's certificate checked with the system's chain engine and SSL
// policy (trusted root, validity, usage and host name) once the TLS handshake
// is done and before the request goes out.
#include <windows.h>
#define SECURITY_WIN32
#include <security.h>
#include <schannel.h>
#include <wincrypt.h>

#include <cstring>
#include <vector>

#include "PeerCheck.h"
#include "SystemError.h"

namespace quelmar::curl {

namespace {

// The scheme and the host name of a URL, brackets of an IPv6 address removed.
bool SchemeAndHost(const char* url, std::string* scheme, std::string* host) {
    CURLU* parsed = curl_url();
    if (!parsed) return false;
    char* schemePart = nullptr;
    char* hostPart = nullptr;
    const bool ok = curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
                    curl_url_get(parsed, CURLUPART_SCHEME, &schemePart, 0) == CURLUE_OK &&
                    curl_url_get(parsed, CURLUPART_HOST, &hostPart, 0) == CURLUE_OK;
    if (ok) {
        *scheme = schemePart;
        *host = hostPart;
        // "[::1]" has 5 characters, so substr(1, 3) leaves "::1".
        if (host->size() > 2 && host->front() == '[' && host->back() == ']') *host = host->substr(1, host->size() - 2);
    }
    // The chain above stops at its first failure and leaves the later pointers null, which
    // curl_free accepts, so success and failure share this cleanup.
    curl_free(schemePart);
    curl_free(hostPart);
    curl_url_cleanup(parsed);
    return ok;
}

// Converts in two calls, the first only to learn the size. The length -1 makes both count the
// terminating zero: for "abc" n is 4, and the last resize leaves 3 characters.
std::wstring Wide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring result(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, result.data(), n);
    result.resize(static_cast<size_t>(n - 1));
    return result;
}

std::string PolicyError(DWORD code, const std::string& host) {
    switch (code) {
        // The CERT_E constants are signed HRESULT values, while the policy status holds a DWORD;
        // the casts make the two comparable.
        case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
            return "the server's certificate is not issued by a trusted authority (it may be self-signed)";
        case static_cast<DWORD>(CERT_E_CHAINING):
            return "the server's certificate does not lead to a trusted authority";
        case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
            return "the server's certificate is not made out to " + host;
        case static_cast<DWORD>(CERT_E_EXPIRED):
            return "the server's certificate has expired or is not valid yet";
        case static_cast<DWORD>(CERT_E_REVOKED):
            return "the server's certificate has been revoked";
        case static_cast<DWORD>(CERT_E_WRONG_USAGE):
            return "the server's certificate is not meant for a server";
        default:
            return "the server's certificate is not trusted: " + plugins::SystemErrorText(code);
    }
}

// Empty when the certificate is trusted for `host`, otherwise why not.
std::string Verify(PCCERT_CONTEXT certificate, const std::string& host) {
    LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH), const_cast<LPSTR>(szOID_SERVER_GATED_CRYPTO),
                      const_cast<LPSTR>(szOID_SGC_NETSCAPE)};
    CERT_CHAIN_PARA chainPara{};
    chainPara.cbSize = sizeof chainPara;
    // With OR, one of the three listed usages is enough; AND would demand all of them from each
    // certificate.
    chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    chainPara.RequestedUsage.Usage.cUsageIdentifier = sizeof usages / sizeof usages[0];
    chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // Passing the certificate's own store lets the engine find intermediate certificates there.
    // Success means only that a chain was built: an untrusted root or a wrong host name is left to
    // the policy call below.
    if (!CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &chainPara, 0, nullptr,
                                 &chain))
        return "the server's certificate chain cannot be built: " +
               plugins::SystemErrorText(plugins::LastSystemError());

    std::wstring serverName = Wide(host);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA extra{};
    extra.cbSize = sizeof extra;
    extra.dwAuthType = AUTHTYPE_SERVER;
    // The structure keeps a bare pointer, so serverName must live until the policy call has
    // returned.
    extra.pwszServerName = serverName.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &extra;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    std::string refusal;
    // The return value says only whether the policy could be applied; the verdict on the
    // certificate is in status.dwError, so both have to be tested.
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status))
        refusal = "the server's certificate cannot be checked: " + plugins::SystemErrorText(plugins::LastSystemError());
    else if (status.dwError != 0)
        refusal = PolicyError(status.dwError, host);
    CertFreeCertificateChain(chain);
    return refusal;
}

}  // namespace

// Must run before curl_easy_perform for the check to take part. The handle is stored because the
// callback receives only this object, and refusal_ is cleared so that a reason from an earlier
// transfer is not taken for this one's.
void PeerCheck::Attach(CURL* easy) {
    easy_ = easy;
    refusal_.clear();
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &PeerCheck::BeforeRequest);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
}

// Runs when the connection is ready but the request is not yet sent. Each path that aborts leaves
// a text in refusal_, which QuelmarCurlTransfer needs to tell a refused server from other
// failures.
int PeerCheck::BeforeRequest(void* self, char*, char*, int, int) {
    auto* check = static_cast<PeerCheck*>(self);
    char* url = nullptr;
    std::string scheme, host;
    // The effective URL follows redirects, so the certificate is compared with the host now being
    // asked, not the one first given. The string belongs to libcurl and is not freed here.
    if (curl_easy_getinfo(check->easy_, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url ||
        !SchemeAndHost(url, &scheme, &host)) {
        check->refusal_ = "the address of the request cannot be read";
        return CURL_PREREQFUNC_ABORT;
    }
    // http and ftp requests have no TLS session here, so the lookups below would refuse them.
    if (scheme != "https") return CURL_PREREQFUNC_OK;

    curl_tlssessioninfo* session = nullptr;
    // The cast to CtxtHandle below holds only for Schannel's internals, so a session of another
    // backend is refused rather than misread.
    if (curl_easy_getinfo(check->easy_, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session ||
        session->backend != CURLSSLBACKEND_SCHANNEL || !session->internals) {
        check->refusal_ = "the server's certificate cannot be seen";
        return CURL_PREREQFUNC_ABORT;
    }
    PCCERT_CONTEXT certificate = nullptr;
    const SECURITY_STATUS status = QueryContextAttributesA(static_cast<CtxtHandle*>(session->internals),
                                                           SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate);
    if (status != SEC_E_OK || !certificate) {
        check->refusal_ = "the server sent no certificate";
        return CURL_PREREQFUNC_ABORT;
    }
    check->refusal_ = Verify(certificate, host);
    // The query gave this function its own reference to the certificate. It is released only after
    // Verify, which uses both the certificate and its store.
    CertFreeCertificateContext(certificate);
    return check->refusal_.empty() ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

}  // namespace quelmar::curl
