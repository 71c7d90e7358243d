#pragma once

#include <string>

namespace quillmoor::test {

struct CertificateFiles {
    std::string certificate;  // PEM
    std::string key;          // PEM
};

// Certificates for TLS tests, made afresh (EC P-256, valid for a day) as PEM files in
// `directory`. Only `authority` is meant to be trusted.
struct TestCertificates {
    explicit TestCertificates(const std::string& directory);

    std::string authority;        // the CA that tests trust
    CertificateFiles loopback;    // 127.0.0.1 and localhost, signed by the CA
    CertificateFiles otherHost;   // news.example.org only, signed by the CA
    CertificateFiles untrusted;   // 127.0.0.1 and localhost, signed by a CA nobody trusts
};

// One set for the process, trusted through SSL_CERT_FILE (and an empty SSL_CERT_DIR, so that
// the system's own authorities play no part). Call before the first TLS connection: the
// connection's context reads the trust store once.
const TestCertificates& trustedTestCertificates();

}  // namespace quillmoor::test
