/*
 * Builds a throwaway set of certificates for TLS tests with OpenSSL: a trusted CA, an unrelated
 * CA, and three server certificates, each written as a PEM certificate and key pair. newKey makes
 * an EC P-256 key, newCertificate fills in and signs an X.509 v3 certificate, addExtension
 * attaches each extension against the signer, and issue joins these to writePem. Keys and
 * certificates are held by unique_ptrs with Freer, so they are released once the PEM files exist.
 * trustedTestCertificates makes one set per process in a TempDir and points OpenSSL's default
 * trust lookup at it through environment variables.
 */
#include "support/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace quillmoor::test {

namespace {

// One deleter overloaded for both OpenSSL types, so the same functor serves Key and Certificate.
struct Freer {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer>;
using Certificate = std::unique_ptr<X509, Freer>;

// Turns any OpenSSL failure into an exception naming the step, so a broken setup fails the test
// with a message.
void require(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificates: ") + what);
    }
}

Key newKey() {
    Key key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key generation");
    return key;
}

// The context names both issuer and subject so that values such as "hash" and "keyid" can be
// computed; for a self-signed CA both are the same certificate.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A CA when `issuer` is null (self-signed); otherwise a server certificate for `altNames`.
Certificate newCertificate(EVP_PKEY* key, const char* commonName, X509* issuer,
                           EVP_PKEY* issuerKey, const char* altNames) {
    // Serials count up from 1 across every certificate made in the process, so no two issued by
    // the same CA share one.
    static long serial = 1;
    Certificate certificate(X509_new());
    X509* x = certificate.get();
    // Version value 2 means X.509 v3, which extensions require.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
    // Valid from an hour ago, so a small clock difference does not reject it, until a day from
    // now.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Quillmoor tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // With no issuer the certificate signs itself, and its issuer name is its own subject.
    X509* signer = issuer ? issuer : x;
    X509_set_issuer_name(x, X509_get_subject_name(signer));
    addExtension(x, signer, NID_subject_key_identifier, "hash");
    if (!issuer) {
        addExtension(x, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(x, signer, NID_basic_constraints, "critical,CA:FALSE");
        // Refers to the issuer by its key identifier, which the CA got from its own subject key
        // identifier when it was made.
        addExtension(x, signer, NID_authority_key_identifier, "keyid");
        addExtension(x, signer, NID_key_usage, "critical,digitalSignature");
        addExtension(x, signer, NID_ext_key_usage, "serverAuth");
        addExtension(x, signer, NID_subject_alt_name, altNames);
    }
    // A server certificate is signed with the CA's key, a CA with its own key.
    require(X509_sign(x, issuer ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return certificate;
}

// Writes the certificate when one is given, otherwise the private key, unencrypted (no cipher, no
// passphrase). The file is closed before the result is checked, so a failed encoding still
// releases the handle.
void writePem(const std::string& path, X509* certificate, EVP_PKEY* key) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    require(file != nullptr, "writing a PEM file");
    const bool ok = certificate ? PEM_write_X509(file, certificate) == 1
                                : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr,
                                                       nullptr) == 1;
    std::fclose(file);
    require(ok, "PEM encoding");
}

// Makes a new key and a certificate signed by `ca`; for example stem "loopback" gives
// <directory>/loopback.crt and <directory>/loopback.key.
CertificateFiles issue(const std::string& directory, const std::string& stem, X509* ca,
                       EVP_PKEY* caKey, const char* commonName, const char* altNames) {
    const Key key = newKey();
    const Certificate certificate = newCertificate(key.get(), commonName, ca, caKey, altNames);
    CertificateFiles files{directory + "/" + stem + ".crt", directory + "/" + stem + ".key"};
    writePem(files.certificate, certificate.get(), nullptr);
    writePem(files.key, nullptr, key.get());
    return files;
}

}  // namespace

// Two CAs are made but only the first is written out: the stranger exists only to sign
// `untrusted`, so a client trusting ca.crt rejects that certificate even though its names match
// loopback's.
TestCertificates::TestCertificates(const std::string& directory) {
    const Key caKey = newKey();
    const Certificate ca = newCertificate(caKey.get(), "Quillmoor test CA", nullptr, nullptr, "");
    const Key strangerKey = newKey();
    const Certificate stranger =
        newCertificate(strangerKey.get(), "Untrusted test CA", nullptr, nullptr, "");

    authority = directory + "/ca.crt";
    writePem(authority, ca.get(), nullptr);
    const char* loopbackNames = "IP:127.0.0.1,DNS:localhost";
    loopback = issue(directory, "loopback", ca.get(), caKey.get(), "localhost", loopbackNames);
    otherHost = issue(directory, "other-host", ca.get(), caKey.get(), "news.example.org",
                      "DNS:news.example.org");
    untrusted = issue(directory, "untrusted", stranger.get(), strangerKey.get(), "localhost",
                      loopbackNames);
}

// Function-local statics make the directory and the certificates once per process. The empty
// directory given as SSL_CERT_DIR leaves the directory lookup nothing to find, so only ca.crt is
// trusted.
const TestCertificates& trustedTestCertificates() {
    static TempDir directory;
    static const TestCertificates certificates = [] {
        TestCertificates made(directory.path());
        const std::string emptyStore = directory.file("no-system-store");
        ::mkdir(emptyStore.c_str(), 0700);
        ::setenv("SSL_CERT_FILE", made.authority.c_str(), 1);
        ::setenv("SSL_CERT_DIR", emptyStore.c_str(), 1);
        return made;
    }();
    return certificates;
}

}  // namespace quillmoor::test
