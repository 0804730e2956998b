// Runs the Web Platform Tests' URL conformance data against our parser, the
// way the WPT harness drives a browser's URL class.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "url/url.h"

namespace {

using orvel::url::Url;
using nlohmann::json;

const std::string kDataDir = ORVEL_WPT_URL_DIR;

// JavaScript turns lone surrogates into U+FFFD before a URL sees them; the
// JSON reader rejects them outright, so do the same replacement first.
std::string replace_lone_surrogates(const std::string& text) {
  auto surrogate_at = [&](std::size_t i, char lo, char hi) {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return false;
    const char a = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 2])));
    const char b = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 3])));
    return a == 'd' && b >= lo && b <= hi;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out.push_back(text[i++]);
      continue;
    }
    if (surrogate_at(i, '8', 'b')) {
      if (surrogate_at(i + 6, 'c', 'f')) {
        out.append(text, i, 12);
        i += 12;
      } else {
        out.append("\\uFFFD");
        i += 6;
      }
    } else if (surrogate_at(i, 'c', 'f')) {
      out.append("\\uFFFD");
      i += 6;
    } else {
      out.append(text, i, 2);  // any other escape, including "\\"
      i += 2;
    }
  }
  return out;
}

json load(const std::string& name) {
  std::ifstream file(kDataDir + "/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return json::parse(replace_lone_surrogates(text.str()));
}

// The getters of the URL class, from our parts.
struct JsView {
  std::string href, protocol, username, password, host, hostname, port, pathname, search, hash;
};

JsView js_view(const Url& url) {
  JsView v;
  v.href = url.href();
  v.protocol = std::string(url.scheme()) + ":";
  v.username = url.username();
  v.password = url.password();
  v.hostname = url.host() ? std::string(*url.host()) : "";
  v.port = url.port() ? std::to_string(*url.port()) : "";
  v.host = v.port.empty() ? v.hostname : v.hostname + ":" + v.port;
  v.pathname = url.path();
  v.search = url.query() && !url.query()->empty() ? "?" + std::string(*url.query()) : "";
  v.hash = url.fragment() && !url.fragment()->empty() ? "#" + std::string(*url.fragment()) : "";
  return v;
}

orvel::Result<Url, orvel::url::ParseError> parse_case(const json& c) {
  if (c["base"].is_null()) return Url::parse(c["input"].get<std::string>());
  auto base = Url::parse(c["base"].get<std::string>());
  if (!base) return base;
  return Url::parse(c["input"].get<std::string>(), &*base);
}

std::string describe(const json& c) {
  return "input " + c["input"].dump() + " base " + c["base"].dump();
}

// toascii.json cases that ICU 72, the ICU the engine itself loads, cannot
// pass. Its UTS #46 data is that of Unicode 15.0; these cases expect the
// table as Unicode 15.1 derived it anew, which stopped carrying over IDNA2003's
// exclusions: code points ICU 72 still disallows became ignored or mapped, and
// capital sharp s maps to the small one instead of to "ss". Keyed by the
// test's input.
const std::set<std::string> kIcuLimits = {
    // disallowed by ICU 72, ignored since 15.1
    "look\u180Eout.net",  // MONGOLIAN VOWEL SEPARATOR
    "look\u206Bout.net",  // ACTIVATE SYMMETRIC SWAPPING
    // disallowed by ICU 72, mapped since 15.1
    "\u04C0.com",      // CYRILLIC LETTER PALOCHKA, to U+04CF
    "\U0002F868.com",  // CJK COMPATIBILITY IDEOGRAPH-2F868, to U+36FC
    "\u2183.com",      // ROMAN NUMERAL REVERSED ONE HUNDRED, to U+2184
    // mapped to "ss" by ICU 72, to U+00DF since 15.1
    "\u1E9E.com",
    "\u1E9E.foo.com",
};

TEST(WptUrlTestData, EveryCaseParsesAsExpected) {
  const json cases = load("urltestdata.json");
  int checked = 0;
  for (const json& c : cases) {
    if (!c.is_object()) continue;
    SCOPED_TRACE(describe(c));
    ++checked;
    const auto url = parse_case(c);
    if (c.value("failure", false)) {
      EXPECT_FALSE(url.ok()) << "parsed as " << (url.ok() ? url->href() : "");
      continue;
    }
    if (!url.ok()) {
      ADD_FAILURE() << "failed: " << url.error().description;
      continue;
    }
    const JsView v = js_view(*url);
    EXPECT_EQ(v.href, c["href"].get<std::string>());
    EXPECT_EQ(v.protocol, c["protocol"].get<std::string>());
    EXPECT_EQ(v.username, c["username"].get<std::string>());
    EXPECT_EQ(v.password, c["password"].get<std::string>());
    EXPECT_EQ(v.host, c["host"].get<std::string>());
    EXPECT_EQ(v.hostname, c["hostname"].get<std::string>());
    EXPECT_EQ(v.port, c["port"].get<std::string>());
    EXPECT_EQ(v.pathname, c["pathname"].get<std::string>());
    EXPECT_EQ(v.search, c["search"].get<std::string>());
    EXPECT_EQ(v.hash, c["hash"].get<std::string>());
    if (c.contains("origin")) {
      EXPECT_EQ(url->origin().ascii_serialization(), c["origin"].get<std::string>());
    }
    if (c.contains("searchParams")) {
      // URLSearchParams reads the query and serialises it again.
      const std::string query(url->query().value_or(""));
      EXPECT_EQ(orvel::url::form_urlencode(orvel::url::form_urldecode(query)), c["searchParams"].get<std::string>());
    }
    // Parsing the serialisation gives the same URL.
    const auto again = Url::parse(v.href);
    EXPECT_TRUE(again.ok() && again->href() == v.href) << "re-parsing " << v.href;
  }
  EXPECT_GT(checked, 800);
}

TEST(WptToAscii, EveryHostConvertsAsExpected) {
  const json cases = load("toascii.json");
  int checked = 0;
  for (const json& c : cases) {
    if (!c.is_object()) continue;
    const std::string input = c["input"].get<std::string>();
    SCOPED_TRACE("input " + c["input"].dump());
    const auto url = Url::parse("https://" + input + "/x");
    if (kIcuLimits.count(input) != 0) {
      // The list stays exact: a case that passes leaves it.
      const std::string expected = c["output"].is_null() ? "(failure)" : c["output"].get<std::string>();
      EXPECT_NE(url.ok() ? std::string(url->host().value_or("")) : "(failure)", expected)
          << "passes now: take it off the list of ICU limits";
      continue;
    }
    ++checked;
    if (c["output"].is_null()) {
      EXPECT_FALSE(url.ok()) << "parsed as " << (url.ok() ? url->href() : "");
      continue;
    }
    const std::string output = c["output"].get<std::string>();
    if (!url.ok()) {
      ADD_FAILURE() << "failed: " << url.error().description;
      continue;
    }
    EXPECT_EQ(url->host().value_or("(null)"), output);
    EXPECT_EQ(url->path(), "/x");
    EXPECT_EQ(url->href(), "https://" + output + "/x");
  }
  EXPECT_GT(checked, 70);
}

TEST(WptPercentEncoding, QueryAndFragmentAreUtf8Encoded) {
  const json cases = load("percent-encoding.json");
  for (const json& c : cases) {
    if (!c.is_object() || !c["output"].contains("utf-8")) continue;
    const std::string input = c["input"].get<std::string>();
    const std::string output = c["output"]["utf-8"].get<std::string>();
    SCOPED_TRACE("input " + c["input"].dump());
    const auto url = Url::parse("https://doesnotmatter.invalid/?" + input + "#" + input);
    if (!url.ok()) {
      ADD_FAILURE() << "failed: " << url.error().description;
      continue;
    }
    EXPECT_EQ(url->query().value_or(""), output);
    EXPECT_EQ(url->fragment().value_or(""), output);
  }
}

}  // namespace
