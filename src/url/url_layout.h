#pragma once
// The inside of a parsed URL: its serialisation in one buffer and the offsets
// of the parts in it, so that reading a part never allocates.
#include <cstdint>
#include <string>
#include <string_view>

#include "url/url.h"

namespace orvel::url {

// Schemes the parser and the origin treat specially.
enum class SchemeKind : std::uint8_t { Http, Https, Ws, Wss, Ftp, File, Blob, Other };

SchemeKind scheme_kind(std::string_view scheme);
inline bool is_special(SchemeKind kind) { return kind < SchemeKind::Blob; }

inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;

struct UrlLayout {
  std::string href;
  std::uint32_t scheme_end = 0;        // index of the ":" after the scheme
  std::uint32_t username_end = 0;      // end of the username (host URLs)
  std::uint32_t host_start = 0;        // start of the serialised host
  std::uint32_t host_end = 0;          // end of the serialised host
  std::uint32_t path_start = 0;        // start of the path (after a "/." guard)
  std::uint32_t query_start = kNone;   // index of "?", or kNone
  std::uint32_t fragment_start = kNone;  // index of "#", or kNone
  std::int32_t port = -1;              // -1: no port (or the scheme's default)
  SchemeKind kind = SchemeKind::Other;
  bool has_host = false;
  bool opaque_path = false;

  std::uint32_t path_end() const {
    if (query_start != kNone) return query_start;
    if (fragment_start != kNone) return fragment_start;
    return static_cast<std::uint32_t>(href.size());
  }
  std::string_view part(std::uint32_t begin, std::uint32_t end) const {
    return std::string_view(href).substr(begin, end - begin);
  }
};

struct Url::Parts : UrlLayout {};

// The parser's access to the inside of Url values.
class UrlBuilder {
 public:
  static Result<Url, ParseError> parse(std::string_view input, const Url* base);
  static const UrlLayout& layout(const Url& url) { return *url.parts_; }
};

}  // namespace orvel::url
