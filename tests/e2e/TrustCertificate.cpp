// SPDX-License-Identifier: MIT
// Adds a DER certificate to the current user's trusted root authorities, or
// removes it again: the Windows end-to-end tests trust an https server of their
// own with it, under Wine.
//   e2e_trust_certificate add|remove CERT.der
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "add") != 0 && std::strcmp(argv[1], "remove") != 0)) {
        std::fprintf(stderr, "usage: e2e_trust_certificate add|remove CERT.der\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<unsigned char> der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PCCERT_CONTEXT certificate =
        CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    if (!certificate) {
        std::fprintf(stderr, "not a DER certificate: %s\n", argv[2]);
        return 1;
    }
    HCERTSTORE root = CertOpenSystemStoreA(0, "ROOT");
    bool ok = root != nullptr;
    if (ok && std::strcmp(argv[1], "add") == 0) {
        ok = CertAddCertificateContextToStore(root, certificate, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    } else if (ok) {
        PCCERT_CONTEXT found =
            CertFindCertificateInStore(root, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, certificate, nullptr);
        ok = !found || CertDeleteCertificateFromStore(found);  // frees `found`
    }
    if (!ok) std::fprintf(stderr, "cannot %s the certificate: error %lu\n", argv[1], GetLastError());
    if (root) CertCloseStore(root, 0);
    CertFreeCertificateContext(certificate);
    return ok ? 0 : 1;
}
