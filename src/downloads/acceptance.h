#pragma once
#include "navigation/navigation_policy.h"
#include "url/url.h"

namespace orvel::downloads {

// Downloads come only from the portal (its pages or its blob URLs), from
// document links, or from data URLs a page built itself; every other is cancelled.
bool is_download_accepted(const navigation::NavigationPolicy& policy, const url::Url& url);

}  // namespace orvel::downloads
