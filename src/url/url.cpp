/*
 * Answers each Url accessor by slicing the shared serialisation at offsets the parser recorded, so
 * no part is copied. An absent query or fragment is marked by kNone, and an absent host by
 * has_host. Origins follow the scheme kind: network schemes give a tuple with the default port
 * filled in, and a blob URL defers to the URL in its path. Every other case draws a fresh opaque
 * origin, whose number alone decides equality.
 */
#include "url/url.h"

#include <atomic>

#include "url/url_layout.h"

namespace orvel::url {

Result<Url, ParseError> Url::parse(std::string_view input, const Url* base) {
  return UrlBuilder::parse(input, base);
}

const std::string& Url::href() const { return parts_->href; }

std::string_view Url::scheme() const { return parts_->part(0, parts_->scheme_end); }

std::string_view Url::username() const {
  if (!parts_->has_host) return {};
  return parts_->part(parts_->scheme_end + 3, parts_->username_end);
}

std::string_view Url::password() const {
  const Parts& p = *parts_;
  if (!p.has_host || p.username_end >= p.host_start || p.href[p.username_end] != ':') return {};
  return p.part(p.username_end + 1, p.host_start - 1);  // up to the "@"
}

std::optional<std::string_view> Url::host() const {
  if (!parts_->has_host) return std::nullopt;
  return parts_->part(parts_->host_start, parts_->host_end);
}

std::optional<std::uint16_t> Url::port() const {
  if (parts_->port < 0) return std::nullopt;
  return static_cast<std::uint16_t>(parts_->port);
}

std::string_view Url::path() const { return parts_->part(parts_->path_start, parts_->path_end()); }

std::optional<std::string_view> Url::query() const {
  const Parts& p = *parts_;
  if (p.query_start == kNone) return std::nullopt;
  const std::uint32_t end = p.fragment_start != kNone ? p.fragment_start : static_cast<std::uint32_t>(p.href.size());
  return p.part(p.query_start + 1, end);
}

std::optional<std::string_view> Url::fragment() const {
  const Parts& p = *parts_;
  if (p.fragment_start == kNone) return std::nullopt;
  return p.part(p.fragment_start + 1, static_cast<std::uint32_t>(p.href.size()));
}

bool Url::has_opaque_path() const { return parts_->opaque_path; }

bool Url::is_special() const { return orvel::url::is_special(parts_->kind); }

Origin Url::origin() const {
  const Parts& p = *parts_;
  switch (p.kind) {
    case SchemeKind::Http:
    case SchemeKind::Https:
    case SchemeKind::Ws:
    case SchemeKind::Wss:
    case SchemeKind::Ftp: {
      const std::uint16_t port = p.port >= 0 ? static_cast<std::uint16_t>(p.port) : *default_port(scheme());
      return Origin::tuple(std::string(scheme()), std::string(*host()), port);
    }
    case SchemeKind::Blob: {
      // A blob URL belongs to the origin that created it, which its path names;
      // only an http(s) URL there names a tuple origin.
      auto inner = Url::parse(path());
      if (inner.ok() && (inner->parts_->kind == SchemeKind::Http || inner->parts_->kind == SchemeKind::Https)) {
        return inner->origin();
      }
      return Origin::opaque();
    }
    case SchemeKind::File:
    case SchemeKind::Other:
      break;
  }
  return Origin::opaque();
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  switch (scheme_kind(scheme)) {
    case SchemeKind::Http:
    case SchemeKind::Ws:
      return 80;
    case SchemeKind::Https:
    case SchemeKind::Wss:
      return 443;
    case SchemeKind::Ftp:
      return 21;
    default:
      return std::nullopt;
  }
}

std::string path_text(const Url& url) {
  const UrlLayout& layout = UrlBuilder::layout(url);
  // Path, query and fragment are the last parts of the layout and in that order, so the tail from
  // path_start is exactly them.
  return layout.href.substr(layout.path_start);
}

Origin Origin::opaque() {
  // Opaque origins are told apart by a number drawn once per origin; copies
  // of one opaque origin keep its number and so stay equal to each other.
  static std::atomic<std::uint64_t> next_id{1};
  Origin origin;
  // Only the uniqueness of the drawn numbers matters, so relaxed order is enough; starting at 1
  // keeps 0 for tuple origins.
  origin.opaque_id_ = next_id.fetch_add(1, std::memory_order_relaxed);
  return origin;
}

Origin Origin::tuple(std::string scheme, std::string host, std::uint16_t port) {
  Origin origin;
  origin.scheme_ = std::move(scheme);
  origin.host_ = std::move(host);
  origin.port_ = port;
  return origin;
}

bool Origin::is_opaque() const { return opaque_id_ != 0; }
const std::string& Origin::scheme() const { return scheme_; }
const std::string& Origin::host() const { return host_; }
std::uint16_t Origin::port() const { return port_; }

std::string Origin::ascii_serialization() const {
  if (is_opaque()) return "null";
  std::string text;
  text.reserve(scheme_.size() + 3 + host_.size() + 6);
  text.append(scheme_).append("://").append(host_);
  // An empty optional is unequal to every port, so a scheme without a default always shows its
  // port, while "https" with 443 shows none.
  if (default_port(scheme_) != port_) text.append(":").append(std::to_string(port_));
  return text;
}

bool operator==(const Origin& a, const Origin& b) {
  // A tuple origin has id 0 and an opaque one a non-zero id, so a mixed pair is never equal, and
  // two opaque origins match only as copies of one.
  if (a.is_opaque() || b.is_opaque()) return a.opaque_id_ == b.opaque_id_;
  return a.port_ == b.port_ && a.scheme_ == b.scheme_ && a.host_ == b.host_;
}

}  // namespace orvel::url
