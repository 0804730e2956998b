// The basic URL parser of the URL Standard, writing the serialisation straight
// into one buffer while it walks the input (no per-part strings, no path list:
// path segments are appended, and ".." removes the last one from the buffer).
#include <charconv>
#include <cstring>

#include "url/host.h"
#include "url/percent_encoding.h"
#include "url/url_layout.h"

namespace orvel::url {
namespace {

// Returned by at() past the end of the input; no byte reads as -1 because at() widens through
// unsigned char.
constexpr int kEnd = -1;

const char* const kNoBase = "relative URL without a base";
const char* const kOpaqueBase = "relative URL with a base that has an opaque path";
const char* const kEmptyHost = "empty host";
const char* const kInvalidPort = "invalid port number";

// Covers every C0 control (0x00 to 0x1F) and the space, the bytes trimmed from both ends of the
// input.
bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }
bool is_scheme_char(char c) { return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.'; }

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

bool is_single_dot(std::string_view s) {
  // Segments are tested after encoding, so "%2e" and "%2E" count as a dot too.
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e');
}
bool is_double_dot(std::string_view s) {
  auto dot_at = [&](std::size_t& i) {
    if (i < s.size() && s[i] == '.') {
      ++i;
      return true;
    }
    if (i + 2 < s.size() && s[i] == '%' && s[i + 1] == '2' && (s[i + 2] | 0x20) == 'e') {
      i += 3;
      return true;
    }
    return false;
  };
  // The shortest double dot is ".." and the longest "%2e%2e", so other sizes fail at once; each
  // dot_at consumes one "." or one "%2e", and i must land exactly on the end.
  if (s.size() < 2 || s.size() > 6) return false;
  std::size_t i = 0;
  return dot_at(i) && dot_at(i) && i == s.size();
}

class Parser {
 public:
  // `out_` aliases `url.href`, so every append builds the serialisation in place and the offsets
  // kept in `u_` index that same buffer.
  Parser(std::string_view input, const UrlLayout* base, UrlLayout& url)
      : in_(input), n_(input.size()), base_(base), u_(url), out_(url.href) {}

  // Returns nullptr on success, else the description of the failure.
  const char* run();

 private:
  int at(std::size_t i) const { return i < n_ ? static_cast<unsigned char>(in_[i]) : kEnd; }
  int cur() const { return at(p_); }
  bool special() const { return is_special(u_.kind); }
  bool is_file() const { return u_.kind == SchemeKind::File; }
  bool base_is_file() const { return base_ != nullptr && base_->kind == SchemeKind::File; }
  // A Windows drive letter followed by the end or a path/query/fragment delimiter.
  bool starts_with_windows_drive_letter(std::size_t i) const {
    if (i + 1 >= n_ || !is_windows_drive_letter(in_.substr(i, 2))) return false;
    const int next = at(i + 2);
    return next == kEnd || next == '/' || next == '\\' || next == '?' || next == '#';
  }
  std::uint32_t size() const { return static_cast<std::uint32_t>(out_.size()); }

  const char* after_scheme();
  const char* no_scheme();
  const char* relative();
  const char* relative_slash();
  const char* authority();
  const char* file();
  const char* file_slash();
  const char* file_host();
  const char* path_start();
  void path();
  void opaque_path();
  void query();
  void fragment();
  void finish();

  // All three offsets start at the same place, so empty credentials and an empty host read as
  // empty slices.
  void begin_authority() {
    u_.has_host = true;
    out_.append("//");
    u_.username_end = u_.host_start = u_.host_end = size();
  }
  void copy_base_authority();
  void copy_base_host_only();
  void copy_base_path() {
    u_.path_start = size();
    out_.append(base_->href, base_->path_start, base_->path_end() - base_->path_start);
  }
  void copy_base_query() {
    if (base_->query_start == kNone) return;
    const std::uint32_t end = base_->fragment_start != kNone ? base_->fragment_start
                                                             : static_cast<std::uint32_t>(base_->href.size());
    // The copied query includes its "?", so query_start indexes that byte just as it does in the
    // base.
    u_.query_start = size();
    out_.append(base_->href, base_->query_start, end - base_->query_start);
  }
  // Valid only while the path is the last thing in the buffer, before any query or fragment is
  // written.
  std::string_view path_so_far() const { return std::string_view(out_).substr(u_.path_start); }
  void shorten_path();
  void start_query() {
    u_.query_start = size();
    out_.push_back('?');
    query();
  }
  void start_fragment() {
    u_.fragment_start = size();
    out_.push_back('#');
    fragment();
  }

  std::string_view in_;
  std::size_t n_;
  std::size_t p_ = 0;
  const UrlLayout* base_;
  UrlLayout& u_;
  std::string& out_;
};

const char* Parser::run() {
  out_.reserve(n_ + 16);
  // Scheme start and scheme states.
  if (n_ > 0 && is_ascii_alpha(in_[0])) {
    std::size_t q = 1;
    while (q < n_ && is_scheme_char(in_[q])) ++q;
    // Without a ":" after the scheme characters the input is not scheme-led, and parsing starts
    // over at position 0 as a relative reference, e.g. "a.b/c".
    if (q < n_ && in_[q] == ':') {
      out_.append(in_.substr(0, q));
      for (std::size_t i = 0; i < q; ++i) out_[i] = ascii_lower(out_[i]);
      u_.scheme_end = size();
      // The kind is computed before ":" is pushed, while `out_` still holds only the lower-cased
      // scheme.
      u_.kind = scheme_kind(out_);
      out_.push_back(':');
      p_ = q + 1;
      const char* error = after_scheme();
      if (error == nullptr) finish();
      return error;
    }
  }
  const char* error = no_scheme();
  if (error == nullptr) finish();
  return error;
}

const char* Parser::after_scheme() {
  if (is_file()) return file();
  if (special()) {
    // With a base of the same special scheme, "http:foo" resolves against the base rather than
    // taking "foo" as a host.
    if (base_ != nullptr && base_->kind == u_.kind) {
      // Special relative or authority state.
      if (cur() == '/' && at(p_ + 1) == '/') {
        p_ += 2;
      } else {
        return relative();
      }
    }
    // Special authority (ignore) slashes states.
    while (cur() == '/' || cur() == '\\') ++p_;
    begin_authority();
    return authority();
  }
  // A non-special scheme gets a path only when it starts with "/"; "//" starts an authority, and
  // anything else is an opaque path such as "mailto:x".
  if (cur() == '/') {
    // Path or authority state.
    ++p_;
    if (cur() == '/') {
      ++p_;
      begin_authority();
      return authority();
    }
    u_.path_start = size();
    path();
    return nullptr;
  }
  opaque_path();
  return nullptr;
}

const char* Parser::no_scheme() {
  if (base_ == nullptr) return kNoBase;
  if (base_->opaque_path) {
    // Against a base with an opaque path only a fragment reference works: "#b" on "mailto:x#a"
    // gives "mailto:x#b".
    if (cur() != '#') return kOpaqueBase;
    // Same URL with a new fragment.
    const std::uint32_t end =
        base_->fragment_start != kNone ? base_->fragment_start : static_cast<std::uint32_t>(base_->href.size());
    // Assigning the layout also copies the base's href into `out_`, since `out_` is `u_.href`; the
    // resize then drops the old fragment.
    u_ = *base_;
    out_.resize(end);
    u_.fragment_start = kNone;
    ++p_;
    start_fragment();
    return nullptr;
  }
  // The scheme and its ":" (scheme_end + 1 bytes) come from the base, so the offsets that follow
  // line up with the base's.
  out_.append(base_->href, 0, base_->scheme_end + 1);
  u_.scheme_end = base_->scheme_end;
  u_.kind = base_->kind;
  if (is_file()) return file();
  return relative();
}

void Parser::copy_base_authority() {
  // The scheme equals the base's, so the offsets carry over unchanged.
  if (base_->has_host) {
    // Copies everything between the ":" and the path: "//", credentials, host and port.
    out_.append(base_->href, base_->scheme_end + 1, base_->path_start - base_->scheme_end - 1);
    // A base without a host may carry a "/." guard before its path; one with a host never does.
    u_.has_host = true;
    u_.username_end = base_->username_end;
    u_.host_start = base_->host_start;
    u_.host_end = base_->host_end;
    u_.port = base_->port;
  }
}

void Parser::copy_base_host_only() {
  // begin_authority has already written "//" and set host_start to the buffer's end, so only the
  // host text is appended.
  out_.append(base_->href, base_->host_start, base_->host_end - base_->host_start);
  u_.host_end = size();
}

const char* Parser::relative() {
  const int c = cur();
  if (c == '/' || (special() && c == '\\')) {
    ++p_;
    return relative_slash();
  }
  copy_base_authority();
  copy_base_path();
  if (c == '?') {
    ++p_;
    start_query();
  } else if (c == '#') {
    copy_base_query();
    ++p_;
    start_fragment();
  } else if (c != kEnd) {
    shorten_path();
    path();
  } else {
    copy_base_query();
  }
  return nullptr;
}

const char* Parser::relative_slash() {
  const int c = cur();
  if (special() && (c == '/' || c == '\\')) {
    while (cur() == '/' || cur() == '\\') ++p_;
    begin_authority();
    return authority();
  }
  if (c == '/') {
    ++p_;
    begin_authority();
    return authority();
  }
  copy_base_authority();
  // A single slash keeps the base's authority but starts a new absolute path; path() writes the
  // leading "/" itself, which is why the input's slash was already consumed.
  u_.path_start = size();
  path();
  return nullptr;
}

const char* Parser::authority() {
  const bool sp = special();
  std::size_t end = p_;
  // The last "@" splits credentials from host, so an "@" inside a password is percent-encoded
  // instead of ending the credentials.
  std::size_t last_at = std::string_view::npos;
  for (; end < n_; ++end) {
    const char c = in_[end];
    if (c == '/' || c == '?' || c == '#' || (sp && c == '\\')) break;
    if (c == '@') last_at = end;
  }
  if (last_at != std::string_view::npos) {
    const std::string_view credentials = in_.substr(p_, last_at - p_);
    // Only the first ":" separates username from password; later ones are encoded as part of the
    // password.
    const std::size_t colon = credentials.find(':');
    const std::size_t user_start = size();
    append_percent_encoded(out_, credentials.substr(0, colon), EncodeSet::Userinfo);
    u_.username_end = size();
    if (colon != std::string_view::npos) {
      out_.push_back(':');
      append_percent_encoded(out_, credentials.substr(colon + 1), EncodeSet::Userinfo);
      if (size() == u_.username_end + 1) out_.pop_back();  // an empty password is not written
    }
    if (size() > user_start) out_.push_back('@');
    p_ = last_at + 1;
    // An "@" directly before the delimiter leaves no host, which fails for every scheme.
    if (p_ == end) return kEmptyHost;
  }
  u_.host_start = size();

  // Host state: a ":" outside brackets starts the port.
  std::size_t colon = std::string_view::npos;
  bool inside_brackets = false;
  // Brackets are tracked so the colons of an IPv6 literal such as "[::1]:8080" are not taken for
  // the port separator.
  for (std::size_t i = p_; i < end; ++i) {
    const char c = in_[i];
    if (c == '[') inside_brackets = true;
    if (c == ']') inside_brackets = false;
    if (c == ':' && !inside_brackets) {
      colon = i;
      break;
    }
  }
  const std::string_view host_text = in_.substr(p_, (colon == std::string_view::npos ? end : colon) - p_);
  if (host_text.empty() && (sp || colon != std::string_view::npos)) return kEmptyHost;
  const HostError host_error = append_host(out_, host_text, sp);
  if (host_error != HostError::None) return describe(host_error);
  u_.host_end = size();

  if (colon != std::string_view::npos) {
    // Port state.
    std::uint32_t port = 0;
    bool any_digit = false;
    // Checking after each digit keeps `port` at most 655359, so it cannot overflow, and rejects
    // "65536"; a ":" with no digits leaves the port absent.
    for (std::size_t i = colon + 1; i < end; ++i) {
      if (!is_ascii_digit(in_[i])) return kInvalidPort;
      any_digit = true;
      port = port * 10 + static_cast<std::uint32_t>(in_[i] - '0');
      if (port > 65535) return kInvalidPort;
    }
    if (any_digit) {
      const auto fallback = default_port(std::string_view(out_).substr(0, u_.scheme_end));
      if (!fallback || *fallback != port) {
        u_.port = static_cast<std::int32_t>(port);
        out_.push_back(':');
        char digits[8];
        const auto last = std::to_chars(digits, digits + sizeof digits, port).ptr;
        out_.append(digits, static_cast<std::size_t>(last - digits));
      }
    }
  }
  p_ = end;
  return path_start();
}

const char* Parser::file() {
  begin_authority();  // a file URL always has a host, possibly empty
  const int c = cur();
  if (c == '/' || c == '\\') {
    ++p_;
    return file_slash();
  }
  if (base_is_file()) {
    copy_base_host_only();
    copy_base_path();
    if (c == '?') {
      ++p_;
      start_query();
    } else if (c == '#') {
      copy_base_query();
      ++p_;
      start_fragment();
    } else if (c != kEnd) {
      // A drive letter in a relative file reference replaces the whole base path instead of
      // resolving against it.
      if (!starts_with_windows_drive_letter(p_)) {
        shorten_path();
      } else {
        out_.resize(u_.path_start);
      }
      path();
    } else {
      copy_base_query();
    }
    return nullptr;
  }
  u_.path_start = size();
  path();
  return nullptr;
}

const char* Parser::file_slash() {
  const int c = cur();
  if (c == '/' || c == '\\') {
    ++p_;
    return file_host();
  }
  if (base_is_file()) {
    copy_base_host_only();
    u_.path_start = size();
    if (!starts_with_windows_drive_letter(p_)) {
      const std::string_view base_path = base_->part(base_->path_start, base_->path_end());
      if (base_path.size() >= 3 && base_path[0] == '/' &&
          is_normalized_windows_drive_letter(base_path.substr(1, 2)) &&
          (base_path.size() == 3 || base_path[3] == '/')) {
        out_.append(base_path.substr(0, 3));
      }
    }
  } else {
    u_.path_start = size();
  }
  path();
  return nullptr;
}

const char* Parser::file_host() {
  std::size_t end = p_;
  while (end < n_ && in_[end] != '/' && in_[end] != '\\' && in_[end] != '?' && in_[end] != '#') ++end;
  const std::string_view buffer = in_.substr(p_, end - p_);
  if (is_windows_drive_letter(buffer)) {
    // "file://C:/": the drive letter is the first path segment, not a host.
    u_.path_start = size();
    path();
    return nullptr;
  }
  if (!buffer.empty()) {
    const HostError host_error = append_host(out_, buffer, true);
    if (host_error != HostError::None) return describe(host_error);
    if (std::string_view(out_).substr(u_.host_start) == "localhost") out_.resize(u_.host_start);
    u_.host_end = size();
  }
  p_ = end;
  return path_start();
}

const char* Parser::path_start() {
  u_.path_start = size();
  const int c = cur();
  if (special()) {
    if (c == '/' || c == '\\') ++p_;
    path();
  } else if (c == '?') {
    ++p_;
    start_query();
  } else if (c == '#') {
    ++p_;
    start_fragment();
  } else if (c != kEnd) {
    if (c == '/') ++p_;
    path();
  }
  return nullptr;
}

void Parser::shorten_path() {
  const std::string_view path = path_so_far();
  // A file path reduced to its drive, "/C:", is not shortened further, so ".." cannot climb above
  // the drive.
  if (is_file() && path.size() == 3 && path[0] == '/' && is_normalized_windows_drive_letter(path.substr(1))) return;
  const std::size_t slash = path.rfind('/');
  // Cutting at the last "/" drops the last segment with its slash, e.g. "/a/b" becomes "/a"; an
  // empty path has no "/" and is left as it is.
  if (slash != std::string_view::npos) out_.resize(u_.path_start + slash);
}

void Parser::path() {
  const bool sp = special();
  while (true) {
    const std::size_t segment_start = out_.size();
    out_.push_back('/');
    // Each segment is written as "/" plus the encoded input up to the next delimiter; `q` is that
    // delimiter's position, or the input size.
    const std::size_t q = append_percent_encoded_until(out_, in_, p_, EncodeSet::Path, [sp](unsigned char c) {
      return c == '/' || c == '?' || c == '#' || (sp && c == '\\');
    });
    const int c = at(q);
    const bool separator = c == '/' || (sp && c == '\\');
    const std::string_view segment = std::string_view(out_).substr(segment_start + 1);
    // A quick filter, so that only short segments starting with "." or "%" are compared against
    // the dot forms.
    const bool maybe_dots = !segment.empty() && segment.size() <= 6 && (segment[0] == '.' || segment[0] == '%');
    if (maybe_dots && is_double_dot(segment)) {
      out_.resize(segment_start);
      shorten_path();
      // A dot segment at the end leaves a trailing slash: "/a/b/.." loses "/.." and then "/b",
      // leaving "/a", and this push makes it "/a/".
      if (!separator) out_.push_back('/');
    } else if (maybe_dots && is_single_dot(segment)) {
      out_.resize(segment_start);
      if (!separator) out_.push_back('/');
    } else if (is_file() && segment_start == u_.path_start && is_windows_drive_letter(segment)) {
      // The first segment of a file path that is a drive letter is normalised, so "C|" is written
      // as "C:".
      out_[segment_start + 2] = ':';
    }
    p_ = q < n_ ? q + 1 : n_;
    if (separator) continue;
    if (c == '?') {
      start_query();
    } else if (c == '#') {
      start_fragment();
    }
    return;
  }
}

void Parser::opaque_path() {
  u_.opaque_path = true;
  u_.path_start = size();
  std::size_t q = p_;
  while (q < n_ && in_[q] != '?' && in_[q] != '#') ++q;
  // A space right before the query or fragment is encoded so that it cannot
  // end up trailing the path once those are removed.
  const bool guard_space = q < n_ && q > p_ && in_[q - 1] == ' ';
  append_percent_encoded(out_, in_.substr(p_, q - p_ - (guard_space ? 1 : 0)), EncodeSet::C0Control);
  if (guard_space) out_.append("%20");
  p_ = q < n_ ? q + 1 : n_;
  if (q < n_ && in_[q] == '?') {
    start_query();
  } else if (q < n_) {
    start_fragment();
  }
}

void Parser::query() {
  // Special schemes also encode "'"; start_query has already written the "?".
  const std::size_t q = append_percent_encoded_until(out_, in_, p_, special() ? EncodeSet::SpecialQuery : EncodeSet::Query,
                                                     [](unsigned char c) { return c == '#'; });
  if (q < n_) {
    p_ = q + 1;
    start_fragment();
  } else {
    p_ = q;
  }
}

void Parser::fragment() {
  append_percent_encoded(out_, in_.substr(p_), EncodeSet::Fragment);
  p_ = n_;
}

void Parser::finish() {
  // Without a host, a path starting with an empty segment would read as an
  // authority when parsed again; "/." keeps it a path.
  if (!u_.has_host && !u_.opaque_path) {
    const std::string_view path = u_.part(u_.path_start, u_.path_end());
    if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
      // Example: "foo:/.//x" parses to the path "//x", and the guard writes it back as
      // "foo:/.//x"; the query and fragment offsets move by the two inserted bytes.
      out_.insert(u_.path_start, "/.");
      u_.path_start += 2;
      if (u_.query_start != kNone) u_.query_start += 2;
      if (u_.fragment_start != kNone) u_.fragment_start += 2;
    }
  }
  // A URL without a host points its credential and host offsets right after the scheme's ":", so
  // any slice taken from them is empty.
  if (!u_.has_host) u_.username_end = u_.host_start = u_.host_end = u_.scheme_end + 1;
}

// Removes leading and trailing C0 controls and spaces, and every tab and
// newline; copies only when there is a tab or newline to remove.
std::string_view clean_input(std::string_view input, std::string& storage) {
  std::size_t begin = 0;
  std::size_t end = input.size();
  while (begin < end && is_c0_or_space(input[begin])) ++begin;
  while (end > begin && is_c0_or_space(input[end - 1])) --end;
  input = input.substr(begin, end - begin);
  if (input.empty()) return input;
  const bool has_tab_or_newline = std::memchr(input.data(), '\t', input.size()) != nullptr ||
                                  std::memchr(input.data(), '\n', input.size()) != nullptr ||
                                  std::memchr(input.data(), '\r', input.size()) != nullptr;
  // The common case returns a view of the input with no copy; otherwise `storage` holds the result
  // and must outlive the returned view.
  if (!has_tab_or_newline) return input;
  storage.reserve(input.size());
  for (char c : input) {
    if (!is_tab_or_newline(c)) storage.push_back(c);
  }
  return storage;
}

}  // namespace

SchemeKind scheme_kind(std::string_view scheme) {
  switch (scheme.size()) {
    case 2:
      if (scheme == "ws") return SchemeKind::Ws;
      break;
    case 3:
      if (scheme == "wss") return SchemeKind::Wss;
      if (scheme == "ftp") return SchemeKind::Ftp;
      break;
    case 4:
      if (scheme == "http") return SchemeKind::Http;
      if (scheme == "file") return SchemeKind::File;
      if (scheme == "blob") return SchemeKind::Blob;
      break;
    case 5:
      if (scheme == "https") return SchemeKind::Https;
      break;
    default:
      break;
  }
  return SchemeKind::Other;
}

Result<Url, ParseError> UrlBuilder::parse(std::string_view input, const Url* base) {
  std::string storage;
  // `storage` lives until parsing ends, and the parser appends every byte it keeps into the new
  // href, so the Url never refers to the input or to `storage`.
  const std::string_view cleaned = clean_input(input, storage);
  auto parts = std::make_shared<Url::Parts>();
  Parser parser(cleaned, base != nullptr ? &layout(*base) : nullptr, *parts);
  if (const char* error = parser.run()) return Unexpected<ParseError>{ParseError{error}};
  Url url;
  url.parts_ = std::move(parts);
  return url;
}

}  // namespace orvel::url
