/*
 * Picks the Content-Type for files on the internal asset scheme. The leading bytes are tried first
 * against a table of binary signatures, where the first match in table order wins; then the name's
 * last dot-separated piece is looked up in a fixed extension table; when neither gives a type, the
 * answer is HTML. Every type returned is a view of a constant, so it stays valid for the whole
 * program.
 */
#include "assets/content_type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace orvel::assets {
namespace {

// `offset` is where `magic` must start. For example, the WEBP entry needs the four bytes at
// offsets 8 to 11.
struct Signature {
  std::size_t offset;
  std::string_view magic;
  std::string_view type;
};

using namespace std::string_view_literals;

// Binary formats a page may carry. Text formats have no signature here: text
// is labelled by its name.
constexpr std::array kSignatures{
    Signature{0, "\x89PNG\r\n\x1A\n"sv, "image/png"},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{8, "WEBP"sv, "image/webp"},
    Signature{4, "ftypavif"sv, "image/avif"},
    Signature{0, "BM"sv, "image/bmp"},
    Signature{0, "\x00\x00\x01\x00"sv, "image/x-icon"},
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"},
    Signature{0, "OTTO"sv, "font/otf"},
    Signature{0, "\x00" "asm"sv, "application/wasm"},
    Signature{0, "\x1F\x8B"sv, "application/gzip"},
    Signature{0, "PK\x03\x04"sv, "application/zip"},
};

// The array's declared size must equal the number of entries. Lookup is a linear scan that
// compares whole pieces.
constexpr std::array<std::pair<std::string_view, std::string_view>, 21> kExtensions{{
    {"avif", "image/avif"},       {"bmp", "image/bmp"},          {"css", "text/css"},
    {"gif", "image/gif"},         {"htm", "text/html"},          {"html", "text/html"},
    {"ico", "image/x-icon"},      {"jpeg", "image/jpeg"},        {"jpg", "image/jpeg"},
    {"js", "text/javascript"},    {"json", "application/json"},  {"mjs", "text/javascript"},
    {"pdf", "application/pdf"},   {"png", "image/png"},          {"svg", "image/svg+xml"},
    {"txt", "text/plain"},        {"wasm", "application/wasm"},  {"webmanifest", "application/manifest+json"},
    {"webp", "image/webp"},       {"woff", "font/woff"},         {"woff2", "font/woff2"},
}};

constexpr std::string_view kHtml = "text/html";

}  // namespace

// The length check comes before substr, so input shorter than offset plus magic is skipped rather
// than read past.
std::string_view type_of_signature(std::string_view bytes) {
  for (const Signature& s : kSignatures) {
    if (bytes.size() >= s.offset + s.magic.size() && bytes.substr(s.offset, s.magic.size()) == s.magic) return s.type;
  }
  return {};
}

std::string_view type_of_extension(std::string_view name) {
  // Without a dot the whole name is the piece. For example, "app.JS" gives "JS", which is
  // lowercased to "js" and maps to text/javascript.
  const std::size_t dot = name.rfind('.');
  std::string piece(dot == std::string_view::npos ? name : name.substr(dot + 1));
  // The lambda takes unsigned char so that std::tolower never sees a negative value.
  std::transform(piece.begin(), piece.end(), piece.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [extension, type] : kExtensions) {
    if (piece == extension) return type;
  }
  return {};
}

std::string_view content_type(std::string_view name, std::string_view bytes) {
  // SVG is text and has no signature here, so for these names only the extension decides.
  if (!name.ends_with(".svg")) {
    if (const std::string_view sniffed = type_of_signature(bytes); !sniffed.empty()) return sniffed;
  }
  const std::string_view by_name = type_of_extension(name);
  // For example, "notes.xyz" with unrecognised bytes gets text/html.
  return by_name.empty() ? kHtml : by_name;
}

}  // namespace orvel::assets
