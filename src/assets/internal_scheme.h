#pragma once
// The custom URL scheme on which the shell serves its built-in start and
// offline page. Every place that names the scheme takes it from here.
#include <string_view>

namespace orvel::assets {

constexpr std::string_view kInternalScheme = "orvel";
constexpr std::string_view kInternalHost = "localhost";
constexpr std::string_view kInternalOrigin = "orvel://localhost";
constexpr std::string_view kInternalRootUrl = "orvel://localhost/";
// The host of the scheme's http and https form.
constexpr std::string_view kInternalHttpHost = "orvel.localhost";

}  // namespace orvel::assets
