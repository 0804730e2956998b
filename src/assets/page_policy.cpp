/*
 * Builds the Content-Security-Policy header for a built-in page while rewriting that page in
 * place. Script placeholders are filled first, then style placeholders, each occurrence with its
 * own nonce. The nonces and digests are then added to a copy of the configured policy, which
 * itself is left untouched. The caller must serve the rewritten page together with this header,
 * since the nonces appear only in those two places.
 */
#include "assets/page_policy.h"

#include <unistd.h>

#include <random>
#include <vector>

namespace orvel::assets {
namespace {

// Replaces each occurrence in turn, so that no two share a nonce.
std::vector<std::string> fill_nonces(std::string& page, std::string_view placeholder, const NonceSource& nonce) {
  std::vector<std::string> nonces;
  // The search resumes after the inserted nonce, so text that was just written is never scanned
  // again.
  for (std::size_t at = page.find(placeholder); at != std::string::npos; at = page.find(placeholder, at)) {
    nonces.push_back(std::to_string(nonce()));
    page.replace(at, placeholder.size(), nonces.back());
    at += nonces.back().size();
  }
  return nonces;
}

// Sources are split on spaces and tabs, and a token must equal `wanted` exactly. For example,
// "'self' https:" names 'self', but "'self'x" does not.
bool names_source(std::string_view sources, std::string_view wanted) {
  while (!sources.empty()) {
    const std::size_t start = sources.find_first_not_of(" \t");
    if (start == std::string_view::npos) return false;
    sources.remove_prefix(start);
    const std::size_t end = sources.find_first_of(" \t");
    if (sources.substr(0, end) == wanted) return true;
    // With no further separator the rest is consumed, which ends the loop.
    sources.remove_prefix(end == std::string_view::npos ? sources.size() : end);
  }
  return false;
}

// A single space separates sources; an empty list gets no leading space.
void append_source(std::string& sources, std::string_view source) {
  if (!sources.empty()) sources += ' ';
  sources += source;
}

void extend_directive(config::ContentSecurityPolicy& policy, const std::string& directive,
                      const std::vector<std::string>& nonces, std::span<const std::string_view> first_digests,
                      std::span<const std::string_view> more_digests) {
  // With nothing to add, the directive is left exactly as configured.
  if (nonces.empty() && first_digests.empty() && more_digests.empty()) return;
  std::string& sources = policy[directive];
  // 'self' is added at most once and only when it is not already listed.
  if (!names_source(sources, "'self'")) append_source(sources, "'self'");
  for (const auto& nonce : nonces) append_source(sources, "'nonce-" + nonce + "'");
  for (std::string_view digest : first_digests) append_source(sources, digest);
  for (std::string_view digest : more_digests) append_source(sources, digest);
}

}  // namespace

std::uint64_t entropy_nonce() {
  std::uint64_t value = 0;
  // getentropy returns 0 after filling all eight bytes of `value`.
  if (getentropy(&value, sizeof value) == 0) return value;
  // getentropy only fails where the kernel lacks it; the C++ library then
  // reads the system's random device itself.
  std::random_device device;
  // Two draws fill the upper and lower 32 bits.
  return (std::uint64_t{device()} << 32) | device();
}

std::string page_policy_header(const config::ContentSecurityPolicy& configured, std::string& page,
                               std::span<const std::string_view> global_script_digests,
                               std::span<const std::string_view> page_script_digests, const NonceSource& nonce) {
  config::ContentSecurityPolicy policy = configured;
  const auto script_nonces = fill_nonces(page, kScriptNoncePlaceholder, nonce);
  extend_directive(policy, "script-src", script_nonces, global_script_digests, page_script_digests);
  const auto style_nonces = fill_nonces(page, kStyleNoncePlaceholder, nonce);
  // style-src receives nonces only, never digests.
  extend_directive(policy, "style-src", style_nonces, {}, {});

  std::string header;
  // For example, {default-src: 'self', script-src: 'self' 'nonce-42'} gives "default-src 'self';
  // script-src 'self' 'nonce-42'".
  for (const auto& [directive, sources] : policy) {
    if (!header.empty()) header += "; ";
    header += directive;
    header += ' ';
    header += sources;
  }
  return header;
}

}  // namespace orvel::assets
