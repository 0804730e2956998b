#pragma once
// Signs test releases in the minisign format with keys made for the test run.
#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvel::testing {

inline std::string base64(std::string_view bytes) {
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

inline std::string unbase64(std::string_view text) {
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), "\n",
                    &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
  bytes.resize(length);
  return bytes;
}

// A signature whose trusted comment was replaced after signing.
inline std::string with_trusted_comment(std::string_view signature, std::string_view comment) {
  std::string file = unbase64(signature);
  const auto start = file.find("\ntrusted comment: ") + 18;
  file.replace(start, file.find('\n', start) - start, comment);
  return base64(file);
}

inline std::string bytes_of(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

class SigningKey {
 public:
  static SigningKey generate() {
    if (sodium_init() < 0) std::abort();
    SigningKey key;
    crypto_sign_keypair(key.public_key_.data(), key.secret_key_.data());
    randombytes_buf(key.key_id_.data(), key.key_id_.size());
    return key;
  }

  // The same key pair announced under another key id.
  SigningKey with_key_id(std::array<unsigned char, 8> id) const {
    SigningKey copy = *this;
    copy.key_id_ = id;
    return copy;
  }

  const std::array<unsigned char, 8>& key_id() const { return key_id_; }

  // What the configuration's `pubkey` holds: the base64 of the public key file.
  std::string pubkey_text() const {
    const std::string line = base64("Ed" + bytes_of(key_id_.data(), 8) + bytes_of(public_key_.data(), 32));
    return base64("untrusted comment: minisign public key " + hex_id() + "\n" + line + "\n");
  }

  // What the manifest's `signature` holds. `prehashed` signs the BLAKE2b-512
  // digest ("ED"), otherwise the file itself ("Ed").
  std::string sign(std::string_view file, std::string_view trusted_comment, bool prehashed = true) const {
    if (!prehashed) return sign_message(file, "Ed", trusted_comment);
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                       nullptr, 0);
    return sign_digest(bytes_of(digest, sizeof digest), trusted_comment);
  }

  // A prehashed ("ED") signature from the file's BLAKE2b-512 digest, for
  // files too large to hold in memory.
  std::string sign_digest(std::string_view digest, std::string_view trusted_comment) const {
    return sign_message(digest, "ED", trusted_comment);
  }

 private:
  std::string sign_message(std::string_view message, const std::string& algorithm,
                           std::string_view trusted_comment) const {
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret_key_.data());
    const std::string global_message = bytes_of(signature, sizeof signature) + std::string(trusted_comment);
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                         global_message.size(), secret_key_.data());
    const std::string file_text = "untrusted comment: signature from a test key\n" +
                                  base64(algorithm + bytes_of(key_id_.data(), 8) + bytes_of(signature, 64)) +
                                  "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
                                  base64(bytes_of(global, 64)) + "\n";
    return base64(file_text);
  }

  std::string hex_id() const {
    char text[17];
    sodium_bin2hex(text, sizeof text, key_id_.data(), key_id_.size());
    return text;
  }

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key_{};
  std::array<unsigned char, 8> key_id_{};
};

}  // namespace orvel::testing
