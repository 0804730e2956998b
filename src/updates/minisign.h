#pragma once
// Release signatures in the minisign format: Ed25519 over the file ("Ed") or
// over its BLAKE2b-512 digest ("ED"), plus a signed trusted comment.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvel::updates {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id;
  std::array<std::uint8_t, 32> key;
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 digest
  std::array<std::uint8_t, 8> key_id;
  std::array<std::uint8_t, 64> signature;
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature;
};

// `text` is the base64 of a public key file: an untrusted comment line and the
// base64 of the algorithm, the key id and the key.
Result<MinisignPublicKey> read_public_key(std::string_view text);

// `text` is the base64 of a signature file of four lines.
Result<MinisignSignature> read_signature(std::string_view text);

struct ReleaseCheck {
  std::string_view pubkey;          // base64 of the public key file
  std::string_view signature;       // base64 of the signature file
  std::string_view release_version; // the version the feed announced
  bool require_signed_version = false;
};

// Verifies `file` against the signature, then the trusted comment, then the
// version the trusted comment names (its first "version:" field).
Result<void> verify_release(std::string_view file, const ReleaseCheck& check);

// The same for the file that `fd` reads, from its start. A prehashed
// signature reads it a block at a time; a legacy one reads all of it into
// memory, as Ed25519 needs the whole message at once, and fails when the
// file changes size meanwhile.
Result<void> verify_release_file(int fd, const ReleaseCheck& check);

}  // namespace orvel::updates
