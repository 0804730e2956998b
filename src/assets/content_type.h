#pragma once
// The Content-Type of a file served on the internal asset scheme.
#include <string_view>

namespace orvel::assets {

// The type that the file's leading bytes identify when a signature is known
// (not tried for names ending in ".svg"); otherwise the type of the last
// dot-separated piece of `name`; HTML for a piece without a known type.
std::string_view content_type(std::string_view name, std::string_view bytes);

// The type that a name's last dot-separated piece gives, or "" when the
// piece has no known type.
std::string_view type_of_extension(std::string_view name);

// The type that the leading bytes identify, or "" when no signature matches.
std::string_view type_of_signature(std::string_view bytes);

}  // namespace orvel::assets
