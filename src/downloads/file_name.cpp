#include "downloads/file_name.h"

#include <sys/types.h>

#include <algorithm>
#include <limits>
#include <string_view>

#include "url/percent_encoding.h"

namespace orvel::downloads {

namespace {

constexpr std::size_t kMaxNameScalars = 180;
// The most a file system (APFS, ext4 and most others) takes for one name.
constexpr std::size_t kMaxNameBytes = 255;

constexpr std::size_t decimal_digits(long long value) { return value < 10 ? 1 : 1 + decimal_digits(value / 10); }
// The longest suffix the free-name search may add: " (9999)", or " (" with
// the process id and ")", counted for the largest process id there can be.
constexpr std::size_t kLongestSuffixBytes =
    std::max(std::string_view(" (9999)").size(), decimal_digits(std::numeric_limits<pid_t>::max()) + 3);
constexpr std::string_view kFallbackName = "download";

std::string repaired(std::string_view bytes) {
  std::string out;
  url::append_utf8_repaired(out, bytes);
  return out;
}

// `text` is well-formed UTF-8 (repaired before).
std::u32string decode(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t scalar = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (std::size_t k = 1; k < length; ++k) scalar = (scalar << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(scalar);
    i += length;
  }
  return out;
}

std::string encode(std::u32string_view scalars) {
  std::string out;
  for (char32_t c : scalars) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Characters that other systems' file names (and Finder's) cannot hold.
bool is_reserved(char32_t c) {
  return c == U'"' || c == U'*' || c == U':' || c == U'<' || c == U'>' || c == U'?' || c == U'|';
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u32string_view trim_white_space(std::u32string_view text) {
  while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
  return text;
}

// `text` cut to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string_view cut_at_boundary(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

}  // namespace

// The stem gives way so that the extension survives; only when the extension
// alone leaves no room for a stem is the whole name cut from its end.
std::string fit_file_name(std::string name, std::size_t partial_suffix_bytes) {
  // A webview's suffix is a few bytes; the cap only keeps the budget positive.
  const std::size_t reserved = kLongestSuffixBytes + std::min(partial_suffix_bytes, kMaxNameBytes / 2);
  const std::size_t budget = kMaxNameBytes - reserved;
  if (name.size() <= budget) return name;
  auto [stem, extension] = split_extension(name);
  if (extension.size() < budget) {
    auto kept = cut_at_boundary(stem, budget - extension.size());
    if (!kept.empty()) return std::string(kept) + std::string(extension);
  }
  return std::string(cut_at_boundary(name, budget));
}

std::pair<std::string_view, std::string_view> split_extension(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

std::optional<std::string> final_component_text(const std::filesystem::path& path) {
  const std::string& native = path.native();
  std::optional<std::string_view> last;
  std::size_t start = 0;
  while (start <= native.size()) {
    std::size_t end = native.find('/', start);
    if (end == std::string::npos) end = native.size();
    std::string_view part(native.data() + start, end - start);
    if (!part.empty() && part != ".") last = part;
    start = end + 1;
  }
  if (!last || *last == "..") return std::nullopt;
  return repaired(*last);
}

std::string path_text_lossy(const std::filesystem::path& path) { return repaired(path.native()); }

std::string clean_file_name(const std::filesystem::path& proposed) {
  std::u32string text = decode(final_component_text(proposed).value_or(std::string()));

  if (auto separator = text.find_last_of(U"/\\"); separator != std::u32string::npos) text.erase(0, separator + 1);

  std::erase_if(text, [](char32_t c) { return is_control(c) || is_reserved(c); });

  // Leading full stops would hide the file; white space around them is dropped with them.
  std::u32string_view name = trim_white_space(text);
  while (!name.empty() && name.front() == U'.') name.remove_prefix(1);
  name = trim_white_space(name);

  if (name.empty()) return std::string(kFallbackName);
  return encode(name.substr(0, kMaxNameScalars));
}

}  // namespace orvel::downloads
