#pragma once
// What an edition's windows may show, parsed once at start.
#include <string>
#include <vector>

#include "url/url.h"

namespace orvel::navigation {

struct NavigationPolicy {
  std::vector<url::Origin> allowed_origins;  // never empty
  std::vector<url::Url> frame_sources;
  std::vector<std::string> document_hosts;  // ASCII letters lowered
  std::string document_path_prefix;
};

}  // namespace orvel::navigation
