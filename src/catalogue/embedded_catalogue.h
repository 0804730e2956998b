#pragma once
#include <string_view>

namespace orvel::embedded {
// The text of flavours.json as it was when the program was built.
extern const std::string_view catalogue_json;
}  // namespace orvel::embedded
