/*
 * Turns the embedded catalogue text and the edition's identifier into the shared Shell. Each step
 * stops the program through fatal_stop when it fails, so a Shell is only ever built from a parsed
 * catalogue, a matching flavour, a start URL that parses and a navigation policy that builds. The
 * portal origin and start path come from the parsed start URL, not from the flavour's text.
 */
#include <string>

#include "app/startup.h"
#include "catalogue/catalogue.h"
#include "common/fatal.h"
#include "navigation/policy_builder.h"
#include "url/url.h"

namespace orvel::app {

std::shared_ptr<Shell> create_shell(std::string_view catalogue_text, std::string_view identifier,
                                    std::string app_version) {
  auto catalogue = catalogue::load_catalogue(catalogue_text);
  if (!catalogue) fatal_stop("orvel-desktop/flavours.json is valid", catalogue.error().to_string());

  const catalogue::Flavour* chosen = catalogue::select_flavour(*catalogue, identifier);
  if (chosen == nullptr) fatal_stop("no flavour in flavours.json has the identifier " + std::string(identifier));
  // A copy is taken because `chosen` points into the catalogue, which is moved into the Shell
  // below.
  catalogue::Flavour flavour = *chosen;

  auto start_url = url::Url::parse(flavour.startUrl);
  if (!start_url) fatal_stop("the flavour's start URL is valid", start_url.error().description);

  auto policy = navigation::build_navigation_policy(flavour, *catalogue);
  if (!policy) fatal_stop("the flavour's navigation policy is valid", "\"" + policy.error() + "\"");

  // The origin's ASCII serialisation and path_text are read from the parsed start URL, which is
  // independent of the flavour and catalogue moved in the same call.
  return std::make_shared<Shell>(std::move(flavour), std::move(catalogue).value(), std::move(policy).value(),
                                 start_url->origin().ascii_serialization(), url::path_text(*start_url),
                                 std::move(app_version));
}

}  // namespace orvel::app
