/*
 * Turns the compiled-in version text into a SemanticVersion, stopping the program with the
 * parser's message when parsing fails.
 */
#include "config/package_info.h"

#include "common/fatal.h"

namespace orvel::config {

SemanticVersion package_version(std::string_view text) {
  auto version = SemanticVersion::parse(text);
  if (!version) fatal_stop("the package version is a semantic version", version.error().message);
  return std::move(version).value();
}

}  // namespace orvel::config
