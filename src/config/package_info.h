#pragma once
// What the package says about itself.
#include <string>

#include "config/semantic_version.h"

namespace orvel::config {

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// Parses the compiled-in version text; a text that is not a semantic version
// is a broken build and stops the program.
SemanticVersion package_version(std::string_view text);

}  // namespace orvel::config
