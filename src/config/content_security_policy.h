#pragma once
// The content security policy of the built-in page: directive name to its
// sources, e.g. "script-src" -> "'self'". A hash map: whoever writes it out
// must not depend on the order in which the directives come.
#include <string>
#include <unordered_map>

namespace orvel::config {

using ContentSecurityPolicy = std::unordered_map<std::string, std::string>;

}  // namespace orvel::config
