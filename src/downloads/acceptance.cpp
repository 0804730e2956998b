/*
 * Accepts a download when any test passes: the allowed-origin or allowed-blob test on the policy's
 * origins, the document-URL test, or the data scheme.
 */
#include "downloads/acceptance.h"

#include "navigation/url_tests.h"

namespace orvel::downloads {

bool is_download_accepted(const navigation::NavigationPolicy& policy, const url::Url& url) {
  return navigation::is_allowed_origin(policy.allowed_origins, url) ||
         navigation::is_allowed_blob(policy.allowed_origins, url) || navigation::is_document_url(policy, url) ||
         url.scheme() == "data";
}

}  // namespace orvel::downloads
