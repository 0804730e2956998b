// application/x-www-form-urlencoded: the launcher query and reading it back.
#include <gtest/gtest.h>

#include "url/url.h"

namespace orvel::url {
namespace {

TEST(FormUrlencode, LauncherQuery) {
  const FormPairs pairs = {{"portal", "https://doctor.orvel.health"},
                           {"name", "Orvel Doctor"},
                           {"path", "/"},
                           {"mode", "start"}};
  EXPECT_EQ(form_urlencode(pairs), "portal=https%3A%2F%2Fdoctor.orvel.health&name=Orvel+Doctor&path=%2F&mode=start");
}

TEST(FormUrlencode, KeepsOnlyAlphanumericsAndStarDashDotUnderscore) {
  EXPECT_EQ(form_urlencode({{"k", "aZ09*-._ !'()~+&=?#%/\xE0\xA6\x85"}}),
            "k=aZ09*-._+%21%27%28%29%7E%2B%26%3D%3F%23%25%2F%E0%A6%85");
  EXPECT_EQ(form_urlencode({{"path", "/patients?id=7#notes"}}), "path=%2Fpatients%3Fid%3D7%23notes");
  EXPECT_EQ(form_urlencode({{"", ""}, {"a", ""}}), "=&a=");
  EXPECT_EQ(form_urlencode({}), "");
  EXPECT_EQ(form_urlencode({{"bytes", "\xFF\x80"}}), "bytes=%FF%80");  // byte by byte, UTF-8 or not
}

TEST(FormUrldecode, PairsInOrderWithRepeats) {
  const FormPairs pairs = form_urldecode("portal=https%3A%2F%2Fdoctor.orvel.health&name=Orvel+Doctor&&x&name=2&=v&a=b=c");
  const FormPairs expected = {{"portal", "https://doctor.orvel.health"},
                              {"name", "Orvel Doctor"},
                              {"x", ""},
                              {"name", "2"},
                              {"", "v"},
                              {"a", "b=c"}};
  EXPECT_EQ(pairs, expected);
}

TEST(FormUrldecode, BadEscapesStayAndBadUtf8BecomesReplacement) {
  const FormPairs expected = {{"a", "%zz%4"}, {"b", "\xEF\xBF\xBD"}, {"c", "%2B+"}};
  EXPECT_EQ(form_urldecode("a=%zz%4&b=%FF&c=%252B%2B"), expected);
  EXPECT_EQ(form_urldecode(""), FormPairs{});
  EXPECT_EQ(form_urldecode("?a=1"), (FormPairs{{"?a", "1"}}));
}

TEST(FormUrlencoded, RoundTrips) {
  const FormPairs pairs = {{"name", "অর্ভেল Doctor & Co"}, {"path", "/a b?c=d#e"}, {"x y", "+%"}};
  EXPECT_EQ(form_urldecode(form_urlencode(pairs)), pairs);
}

}  // namespace
}  // namespace orvel::url
