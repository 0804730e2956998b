/*
 * Verifies a release against a minisign public key and signature, each given as the base64 of the
 * whole key or signature file. read_public_key and read_signature decode those files into
 * fixed-size fields, and read_signed_release pairs them, refusing mismatched key ids.
 * verify_signed then checks the release signature, the trusted comment's global signature and the
 * version that comment names, in that order. A legacy "Ed" signature is checked over the file
 * itself and a prehashed "ED" one over its 64-byte BLAKE2b digest, whether the file is in memory
 * or read through a descriptor.
 */
#include "updates/minisign.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "files/system_failure.h"
#include "updates/release_version.h"
#include "updates/updater_libraries.h"

namespace orvel::updates {
namespace {

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text, const char* what) {
  if (auto ready = need_sodium(); !ready) return Unexpected<Error>{ready.error()};
  text = trim(text);
  // Three bytes for every four characters, plus three spare: a 56-character key line decodes to 42
  // bytes in a 45-byte buffer.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // With no characters to ignore, the decoder stops at the first character outside the original
  // alphabet; `end` short of the text's end means trailing data, which is refused just like a
  // decoding error.
  if (sodium_calls().sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                                       &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return fail(std::string(what) + " is not base64");
  }
  bytes.resize(length);
  return bytes;
}

// Splits on '\n' and drops one '\r' before it; a trailing newline yields a last empty line, so
// "a\nb\n" gives "a", "b" and "", and empty text gives one empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Callers check the decoded length first, so both algorithm bytes are present.
bool is_algorithm(const std::vector<std::uint8_t>& bytes, char second) {
  return bytes[0] == 'E' && bytes[1] == second;
}

// The version named by the trusted comment's first "version:" field, if any.
std::optional<std::string_view> signed_version(std::string_view comment) {
  // Fields are separated by tabs: in "file:x\tversion:v1.2" the result is "v1.2"; a comment with
  // no such field gives nullopt.
  for (std::size_t start = 0; start <= comment.size();) {
    std::size_t end = comment.find('\t', start);
    if (end == std::string_view::npos) end = comment.size();
    const std::string_view field = comment.substr(start, end - start);
    if (field.starts_with("version:")) return field.substr(std::strlen("version:"));
    start = end + 1;
  }
  return std::nullopt;
}

// When both sides parse as semantic versions after without_leading_v, same_release decides;
// otherwise the stripped texts must be equal.
bool versions_match(std::string_view signed_text, std::string_view release_text) {
  signed_text = without_leading_v(signed_text);
  release_text = without_leading_v(release_text);
  auto signed_parsed = config::SemanticVersion::parse(signed_text);
  auto release_parsed = config::SemanticVersion::parse(release_text);
  if (signed_parsed && release_parsed) return same_release(*signed_parsed, *release_parsed);
  return signed_text == release_text;
}

}  // namespace

Result<MinisignPublicKey> read_public_key(std::string_view text) {
  auto file = decode_base64(text, "the public key");
  if (!file) return Unexpected<Error>{file.error()};
  const std::string_view contents(reinterpret_cast<const char*>(file->data()), file->size());
  const auto lines = lines_of(contents);
  if (lines.size() < 2) return fail("the public key file has no key line");
  auto bytes = decode_base64(lines[1], "the public key line");
  if (!bytes) return Unexpected<Error>{bytes.error()};
  if (bytes->size() != 42) return fail("the public key line does not hold 42 bytes");
  if (!is_algorithm(*bytes, 'd') && !is_algorithm(*bytes, 'D')) return fail("the public key is not an Ed25519 key");
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, 32);
  return key;
}

Result<MinisignSignature> read_signature(std::string_view text) {
  auto file = decode_base64(text, "the signature");
  if (!file) return Unexpected<Error>{file.error()};
  const std::string_view contents(reinterpret_cast<const char*>(file->data()), file->size());
  const auto lines = lines_of(contents);
  // Lines: 0 untrusted comment, 1 signature, 2 trusted comment, 3 global signature; any further
  // lines are ignored.
  if (lines.size() < 4) return fail("the signature file does not have four lines");

  auto signature_bytes = decode_base64(lines[1], "the signature line");
  if (!signature_bytes) return Unexpected<Error>{signature_bytes.error()};
  // 74 bytes: two algorithm bytes, the key id at offset 2 and the 64-byte signature at offset 10;
  // "ED" marks a signature over the digest.
  if (signature_bytes->size() != 74) return fail("the signature line does not hold 74 bytes");
  MinisignSignature signature;
  if (is_algorithm(*signature_bytes, 'D')) {
    signature.prehashed = true;
  } else if (!is_algorithm(*signature_bytes, 'd')) {
    return fail("the signature's algorithm is neither Ed nor ED");
  }
  std::memcpy(signature.key_id.data(), signature_bytes->data() + 2, 8);
  std::memcpy(signature.signature.data(), signature_bytes->data() + 10, 64);

  constexpr std::string_view kTrustedPrefix = "trusted comment: ";
  if (!lines[2].starts_with(kTrustedPrefix)) return fail("the signature's third line is not a trusted comment");
  // Everything after the prefix is kept, tabs included, because these exact bytes are what the
  // global signature covers.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));

  auto global = decode_base64(lines[3], "the global signature");
  if (!global) return Unexpected<Error>{global.error()};
  if (global->size() != 64) return fail("the global signature does not hold 64 bytes");
  std::memcpy(signature.global_signature.data(), global->data(), 64);
  return signature;
}

namespace {

struct SignedRelease {
  MinisignPublicKey key;
  MinisignSignature signature;
};

Result<SignedRelease> read_signed_release(const ReleaseCheck& check) {
  if (auto ready = need_sodium(); !ready) return Unexpected<Error>{ready.error()};
  auto key = read_public_key(check.pubkey);
  if (!key) return Unexpected<Error>{key.error()};
  auto signature = read_signature(check.signature);
  if (!signature) return Unexpected<Error>{signature.error()};
  // Mismatched key ids are refused before any verification is tried.
  if (signature->key_id != key->key_id) return fail("the release was signed with another key");
  return SignedRelease{*key, std::move(*signature)};
}

// `message` is the file itself, or its digest for a prehashed signature.
Result<void> verify_signed(const SignedRelease& release, const unsigned char* message, std::size_t length,
                           const ReleaseCheck& check) {
  const auto& [key, signature] = release;
  if (sodium_calls().crypto_sign_verify_detached(signature.signature.data(), message, length, key.key.data()) != 0) {
    return fail("the release's signature does not verify");
  }

  // The global signature covers the 64 signature bytes followed by the trusted comment text, which
  // ties the comment to this signature.
  std::string global_message(reinterpret_cast<const char*>(signature.signature.data()), 64);
  global_message += signature.trusted_comment;
  if (sodium_calls().crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global_message.data()), global_message.size(),
                                  key.key.data()) != 0) {
    return fail("the trusted comment's signature does not verify");
  }

  // The version is read only from a comment whose signature has just verified; a comment naming
  // none fails only when the check requires a signed version.
  if (auto version = signed_version(signature.trusted_comment)) {
    if (!versions_match(*version, check.release_version)) {
      return fail("the signature names version " + std::string(*version) + ", not " +
                  std::string(check.release_version));
    }
  } else if (check.require_signed_version) {
    return fail("the signature names no version");
  }
  return {};
}

using Digest = std::array<std::uint8_t, crypto_generichash_BYTES_MAX>;

// Unkeyed BLAKE2b with the 64-byte maximum output, the same digest verify_release computes in one
// call. pread from offset 0 leaves the descriptor's own offset untouched, and interrupted reads
// are retried.
Result<Digest> digest_of_file(int fd) {
  crypto_generichash_state state;
  sodium_calls().crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<unsigned char> block(64 * 1024);
  for (off_t offset = 0;;) {
    const ssize_t read = ::pread(fd, block.data(), block.size(), offset);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return files::system_failure("cannot read the release", errno);
    if (read == 0) break;
    sodium_calls().crypto_generichash_update(&state, block.data(), static_cast<unsigned long long>(read));
    offset += read;
  }
  Digest digest{};
  sodium_calls().crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

// The whole file, read through its descriptor: a mapping of a file that
// someone cuts short meanwhile would end the process on the first page past
// its new end. A file that changes size while it is read is refused.
Result<std::vector<unsigned char>> whole_file(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return files::system_failure("cannot read the release", errno);
  // One byte more than fstat reported, so filling it means the file grew. With st_size 1000,
  // growth stops the loop at 1001 bytes and shrinking to 900 ends it at 900; either differs from
  // 1000 and fails.
  std::vector<unsigned char> contents(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t size = 0;
  for (;;) {
    const ssize_t read = ::pread(fd, contents.data() + size, contents.size() - size, static_cast<off_t>(size));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return files::system_failure("cannot read the release", errno);
    if (read == 0) break;
    size += static_cast<std::size_t>(read);
    // One byte past the size it had is more than it had.
    if (size == contents.size()) break;
  }
  if (size != static_cast<std::size_t>(info.st_size)) return fail("the release changed while it was verified");
  contents.resize(size);
  return contents;
}

}  // namespace

Result<void> verify_release(std::string_view file, const ReleaseCheck& check) {
  auto release = read_signed_release(check);
  if (!release) return Unexpected<Error>{release.error()};
  const auto* data = reinterpret_cast<const unsigned char*>(file.data());
  // A legacy signature is checked over the bytes themselves; a prehashed one over their
  // BLAKE2b-512 digest.
  if (!release->signature.prehashed) return verify_signed(*release, data, file.size(), check);
  Digest digest{};
  sodium_calls().crypto_generichash(digest.data(), digest.size(), data, file.size(), nullptr, 0);
  return verify_signed(*release, digest.data(), digest.size(), check);
}

Result<void> verify_release_file(int fd, const ReleaseCheck& check) {
  auto release = read_signed_release(check);
  if (!release) return Unexpected<Error>{release.error()};
  // Only the legacy path needs the whole file in memory; the prehashed path streams it through
  // digest_of_file.
  if (release->signature.prehashed) {
    auto digest = digest_of_file(fd);
    if (!digest) return Unexpected<Error>{digest.error()};
    return verify_signed(*release, digest->data(), digest->size(), check);
  }
  auto file = whole_file(fd);
  if (!file) return Unexpected<Error>{file.error()};
  return verify_signed(*release, file->data(), file->size(), check);
}

}  // namespace orvel::updates
