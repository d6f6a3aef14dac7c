/*
 * Makes a P-256 key and an X.509 certificate signed with that same key, then writes both as PEM
 * files into the given folder. make_self_signed fills in the certificate, signs it last and hands
 * write_pem a lambda that encodes each object. The OpenSSL objects sit in unique_ptrs with
 * matching deleters, so they are also released when check throws.
 */
#include "test_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace corvath::testing {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
struct ExtFree {
    void operator()(X509_EXTENSION* e) const { X509_EXTENSION_free(e); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// The certificate is both issuer and subject in the context, as it signs itself. X509_add_ext
// stores a copy, so ext still has to be freed here.
void add_extension(X509* cert, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtFree> ext(
        X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
    check(ext && X509_add_ext(cert, ext.get(), -1) == 1, "extension");
}

// Through memory: std::ofstream opens any path (UTF-16 on Windows), and no
// C runtime FILE crosses into OpenSSL.
void write_pem(const std::filesystem::path& path, auto&& writer) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    check(bio && writer(bio.get()) == 1, "writing PEM");
    char* data = nullptr;
    // data points into the BIO's own buffer, so bio has to live until the bytes are written.
    const long size = BIO_get_mem_data(bio.get(), &data);
    std::ofstream out(path, std::ios::binary);
    out.write(data, size);
    // A failed open or write leaves the stream in a failed state, so this one check catches
    // either.
    check(static_cast<bool>(out.flush()), "writing PEM");
}

}  // namespace

CertificateFiles make_self_signed(const std::filesystem::path& dir, const std::string& names,
                                  bool expired) {
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    std::unique_ptr<X509, CertFree> cert(X509_new());
    check(cert != nullptr, "certificate");
    // The field counts from zero: 2 means X.509 v3, the version that has extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    const long day = 24 * 3600;
    // Offsets are seconds from now: expired gives a window from two days ago to one day ago,
    // otherwise from one day ago to 30 days ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), expired ? -2 * day : -day);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), expired ? -day : 30 * day);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("corvath test"), -1, -1, 0);
    // This copies the name, so the CN must be in it already.
    X509_set_issuer_name(cert.get(), name);
    X509_set_pubkey(cert.get(), key.get());
    add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    add_extension(cert.get(), NID_subject_alt_name, names);
    // The signature covers all the fields and extensions set above, so nothing may change after
    // it.
    check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing");

    CertificateFiles files{dir / "cert.pem", dir / "key.pem"};
    write_pem(files.cert_pem, [&](BIO* b) { return PEM_write_bio_X509(b, cert.get()); });
    write_pem(files.key_pem, [&](BIO* b) {
        return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return files;
}

}  // namespace corvath::testing
