/*
 * Wraps OpenSSL's Ed25519 calls so that public keys and signatures cross the interface as base64
 * and are raw bytes only inside. A private key comes in through generate or load, is held by Impl,
 * and then serves public_key and sign. On the other side, verify decodes the signature once and
 * tries the listed keys in turn. Unusable keys and failed signing throw KeyError, whereas verify
 * just answers false.
 */
#include "corvath/core/sign/signature.h"

#include <fstream>
#include <iterator>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "base64.h"
#include "corvath/platform/private_file.h"
#include "corvath/settings.h"
#include "corvath/text/text.h"

namespace corvath::core::sign {

namespace {

constexpr std::size_t KEY_BYTES = 32;
constexpr std::size_t SIGNATURE_BYTES = 64;

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The raw key, or nothing when `b64` is not a base64 Ed25519 public key.
Pkey public_key_from(std::string_view b64) {
    auto raw = detail::base64_decode(b64);
    // The call below is told KEY_BYTES, not the string's own length, so a shorter string would be
    // read past its end without this check. 32 bytes correspond to 44 base64 characters, the last
    // one "=".
    if (!raw || raw->size() != KEY_BYTES) return nullptr;
    return Pkey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw->data()), KEY_BYTES));
}

bool verify_one(std::string_view message, const std::string& raw_signature, EVP_PKEY* key) {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // Ed25519 does its own hashing, so no digest is named and the message goes in as one piece.
    // OpenSSL may report errors as negative values, hence the comparison with 1 and not a plain
    // truth test.
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(raw_signature.data()),
                            raw_signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

// Wipes the PEM text of a private key before its memory is given back.
struct SecretText {
    std::string text;
    // OPENSSL_cleanse is not optimised away as a memset before a free may be. In the destructor it
    // also runs when load throws.
    ~SecretText() { OPENSSL_cleanse(text.data(), text.size()); }
};

}  // namespace

PublicKeys parse_public_keys(std::string_view list) {
    PublicKeys keys;
    std::size_t start = 0;
    // The bound includes size() so that the last item is handled like the others. For "a," the
    // second round starts at 2, equal to the size, and finds an empty item; start then becomes 3
    // and the loop ends.
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) comma = list.size();
        std::string item(text::trim(list.substr(start, comma - start)));
        if (!item.empty()) {
            // The decoded key serves only as a check. The list keeps the base64 text, which verify
            // decodes again.
            if (!public_key_from(item)) throw KeyError("not a base64 Ed25519 public key: " + item);
            keys.push_back(std::move(item));
        }
        start = comma + 1;
    }
    return keys;
}

const PublicKeys& built_in_keys() {
    // Parsed on the first call and shared afterwards. If the setting holds a bad key, that call
    // throws KeyError and the next one tries again, as the static was never initialised.
    static const PublicKeys keys = parse_public_keys(settings::MANIFEST_KEYS);
    return keys;
}

struct SigningKey::Impl {
    Pkey key;
};

SigningKey::SigningKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The destructor and moves are defaulted here because unique_ptr needs the complete Impl to delete
// it, and the header only declares it.
SigningKey::~SigningKey() = default;
SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey& SigningKey::operator=(SigningKey&&) noexcept = default;

SigningKey SigningKey::generate(const std::filesystem::path& pem) {
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* made = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &made) != 1)
        throw KeyError("could not make an Ed25519 key");
    Pkey key(made);
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // No cipher and no password are given, so the PEM text holds the private key unencrypted.
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw KeyError("could not encode the new key");
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer: it is not freed separately, and wiping it has
    // to happen while bio is alive.
    const long n = BIO_get_mem_data(bio.get(), &data);
    try {
        platform::write_private_file(pem, std::string_view(data, static_cast<std::size_t>(n)));
    } catch (const std::filesystem::filesystem_error& e) {
        OPENSSL_cleanse(data, static_cast<std::size_t>(n));
        throw KeyError("cannot write the key file " + pem.string() + ": " + e.code().message());
    }
    OPENSSL_cleanse(data, static_cast<std::size_t>(n));
    return SigningKey(std::make_unique<Impl>(Impl{std::move(key)}));
}

SigningKey SigningKey::load(const std::filesystem::path& pem) {
    std::ifstream in(pem, std::ios::binary);
    if (!in) throw KeyError("cannot read the key file " + pem.string());
    SecretText secret{std::string(std::istreambuf_iterator<char>(in), {})};
    // The BIO reads secret.text in place without copying it. Being declared later, it is destroyed
    // before the text is wiped.
    std::unique_ptr<BIO, BioFree> bio(
        BIO_new_mem_buf(secret.text.data(), static_cast<int>(secret.text.size())));
    Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // A PEM file can hold a valid key of another kind, such as RSA, so the type is checked as
    // well.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        throw KeyError("no Ed25519 private key in " + pem.string());
    return SigningKey(std::make_unique<Impl>(Impl{std::move(key)}));
}

std::string SigningKey::public_key() const {
    unsigned char raw[KEY_BYTES];
    std::size_t len = sizeof raw;
    // len goes in as the room in raw and comes back as the number of bytes written.
    if (EVP_PKEY_get_raw_public_key(impl_->key.get(), raw, &len) != 1 || len != KEY_BYTES)
        throw KeyError("cannot read the public key");
    return detail::base64_encode(std::string_view(reinterpret_cast<const char*>(raw), len));
}

std::string SigningKey::sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    unsigned char raw[SIGNATURE_BYTES];
    std::size_t len = sizeof raw;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, impl_->key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), raw, &len, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1)
        throw KeyError("signing failed");
    return detail::base64_encode(std::string_view(reinterpret_cast<const char*>(raw), len));
}

// With an empty key list the loop never runs and the answer is false. A listed key that does not
// decode is passed over, leaving the others their chance.
bool verify(std::string_view message, std::string_view signature, const PublicKeys& keys) {
    auto raw = detail::base64_decode(text::trim(signature));
    if (!raw || raw->size() != SIGNATURE_BYTES) return false;
    for (const std::string& b64 : keys) {
        Pkey key = public_key_from(b64);
        if (key && verify_one(message, *raw, key.get())) return true;
    }
    return false;
}

}  // namespace corvath::core::sign
