#pragma once
// URLs and origins exactly as the WHATWG URL Standard parses them, so that the
// shell's decisions agree with what the webview will load.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace orvel::url {

// Why a text is not a URL, e.g. "relative URL without a base".
struct ParseError {
  std::string description;
};

// An origin: a (scheme, host, port) tuple, or an opaque origin that equals no
// other origin, not even another one computed from the same URL.
class Origin {
 public:
  static Origin opaque();
  static Origin tuple(std::string scheme, std::string host, std::uint16_t port);

  bool is_opaque() const;
  const std::string& scheme() const;  // empty when opaque
  const std::string& host() const;    // serialised host; empty when opaque
  std::uint16_t port() const;         // the scheme's default filled in; 0 when opaque

  // "scheme://host[:port]" with the port only when it is not the default; "null" when opaque.
  std::string ascii_serialization() const;

  friend bool operator==(const Origin& a, const Origin& b);

 private:
  std::string scheme_;
  std::string host_;
  std::uint16_t port_ = 0;
  std::uint64_t opaque_id_ = 0;  // non-zero marks an opaque origin
};

// A parsed URL. Immutable and cheap to copy (the parts share one buffer).
class Url {
 public:
  static Result<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

  const std::string& href() const;          // the serialisation
  std::string_view scheme() const;          // lower case, without ":"
  std::string_view username() const;        // percent-encoded, may be empty
  std::string_view password() const;        // percent-encoded, may be empty
  std::optional<std::string_view> host() const;  // serialised host; nullopt for a null host
  std::optional<std::uint16_t> port() const;     // nullopt when absent or the scheme's default
  std::string_view path() const;            // serialised path (opaque path as is)
  std::optional<std::string_view> query() const;     // without "?"; present-but-empty differs from absent
  std::optional<std::string_view> fragment() const;  // without "#"
  bool has_opaque_path() const;
  bool is_special() const;

  Origin origin() const;

  friend bool operator==(const Url& a, const Url& b) { return a.href() == b.href(); }

 private:
  struct Parts;
  std::shared_ptr<const Parts> parts_;
  friend class UrlBuilder;
};

// The default port of a special scheme (http 80, https 443, ws 80, wss 443, ftp 21).
std::optional<std::uint16_t> default_port(std::string_view scheme);

// The path, then "?" and the query when there is one (even empty), then "#" and
// the fragment when there is one (even empty).
std::string path_text(const Url& url);

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded serialisation: UTF-8 bytes, ASCII alphanumerics
// and "*-._" kept, space as "+", every other byte as %XX (upper case).
std::string form_urlencode(const FormPairs& pairs);

// application/x-www-form-urlencoded parsing ("+" is a space, percent-decoding,
// invalid UTF-8 replaced by U+FFFD), pairs in order, repeats kept.
FormPairs form_urldecode(std::string_view query);

}  // namespace orvel::url
