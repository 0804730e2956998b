#include "assets/request_path.h"

#include <gtest/gtest.h>

#include <utility>

namespace orvel::assets {
namespace {

TEST(RequestedPath, FollowsTheUrlToThePathText) {
  const std::pair<const char*, const char*> cases[] = {
      {"orvel://localhost", "index.html"},
      {"orvel://localhost/", "index.html"},
      {"orvel://localhost/?x=1", "index.html"},
      {"orvel://localhost/offline.js?x=1", "offline.js"},
      {"orvel://localhost/offline.js#top", "offline.js"},
      {"orvel://localhost/offline.js#top?x", "offline.js"},
      {"orvel://localhost/a/", "a"},
      {"orvel://localhost/a//", "a/"},  // only one trailing slash is dropped
      {"orvel://localhost//a", "/a"},   // only one leading slash is removed
      {"orvel://localhost/offline%2Ecss", "offline.css"},
      {"orvel://localhost/%2F", "/"},  // the slash is trimmed before decoding, so the decoded one stays
      {"orvel://localhost/caf%C3%A9", "caf\xC3\xA9"},
      {"orvel://localhost/%FF%FE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"orvel://localhost/%E2%82", "\xEF\xBF\xBD"},  // a broken sequence is one replacement
      {"orvel://localhost/%zz", "%zz"},
      {"https://orvel.localhost/offline.css", "index.html"},
      {"", "index.html"},
  };
  for (const auto& [url, path] : cases) EXPECT_EQ(requested_path(url), path) << url;
}

TEST(LookupKeys, TriesThePathThenHtmlThenFolderIndexThenTheStartPage) {
  EXPECT_EQ(lookup_keys("a/b"), (std::array<std::string, 4>{"/a/b", "/a/b.html", "/a/b/index.html", "/index.html"}));
  EXPECT_EQ(lookup_keys("/x"), (std::array<std::string, 4>{"/x", "/x.html", "/x/index.html", "/index.html"}));
}

}  // namespace
}  // namespace orvel::assets
