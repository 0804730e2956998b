#pragma once
// Which file of the built-in page a request on the internal asset scheme asks for.
#include <array>
#include <string>
#include <string_view>

namespace orvel::assets {

// The requested path as a text: the URL cut before its first "?" or "#", the
// part after the internal origin (nothing when the URL is not on it), one
// trailing "/" dropped, percent-decoded with invalid UTF-8 replaced by
// U+FFFD, then "index.html" when empty or else without one leading "/".
std::string requested_path(std::string_view request_url);

// The asset keys tried for a requested path, in order: the path, the path
// with ".html", the path with "/index.html", and "index.html"; each with a
// "/" in front when it has none.
std::array<std::string, 4> lookup_keys(std::string_view path);

}  // namespace orvel::assets
