/*
 * Tests for the launcher page's URLs. `launcher_query` form-urlencodes four pairs in a fixed order
 * (portal, name, path, mode), and the start, held and offline builders put that query on
 * `index.html`. `is_shell_launcher_url` accepts only the exact spellings those builders produce.
 * `probe_script` embeds an offline URL as a JSON string in a script that checks whether the portal
 * can be reached. Most tests walk a table of cases and log the case on failure.
 */
#include "launcher/launcher.h"

#include <gtest/gtest.h>

#include "assets/asset_table.h"
#include "assets/serve.h"

namespace orvel::launcher {
namespace {

// Uses EXPECT rather than ASSERT so that it can return a value; a bad test URL is reported
// together with its text.
url::Url parse(std::string_view text) {
  auto parsed = url::Url::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.value();
}

// Worked encodings: a space becomes '+', '/' becomes %2F and ':' becomes %3A. '*', '-', '.' and
// '_' stay as they are, but '~' becomes %7E. "Ä" becomes its UTF-8 bytes %C3%84. An empty path
// still gives "path=", so all four keys are always there.
TEST(LauncherQuery, PairsInOrderFormUrlencoded) {
  struct Case {
    const char* portal;
    const char* name;
    const char* path;
    LauncherMode mode;
    const char* query;
  } cases[] = {
      {"https://doctor.orvel.health", "Orvel Doctor", "/", LauncherMode::Start,
       "portal=https%3A%2F%2Fdoctor.orvel.health&name=Orvel+Doctor&path=%2F&mode=start"},
      {"https://doctor.orvel.health", "Orvel Doctor", "/patients?id=7#notes", LauncherMode::Offline,
       "portal=https%3A%2F%2Fdoctor.orvel.health&name=Orvel+Doctor&path=%2Fpatients%3Fid%3D7%23notes&mode=offline"},
      {"http://127.0.0.1:8080", "A*b-c._d~e", "/a b&c=d+e", LauncherMode::Start,
       "portal=http%3A%2F%2F127.0.0.1%3A8080&name=A*b-c._d%7Ee&path=%2Fa+b%26c%3Dd%2Be&mode=start"},
      {"null", "Orvel Ärzte", "", LauncherMode::Start, "portal=null&name=Orvel+%C3%84rzte&path=&mode=start"},
  };
  for (const Case& c : cases) EXPECT_EQ(launcher_query(c.portal, c.name, c.path, c.mode), c.query) << c.query;
}

// These are the exact words that appear after "mode=" in every query.
TEST(LauncherMode, IsWrittenStartOfflineOrHeld) {
  EXPECT_EQ(mode_text(LauncherMode::Start), "start");
  EXPECT_EQ(mode_text(LauncherMode::Offline), "offline");
  EXPECT_EQ(mode_text(LauncherMode::Held), "held");
}

// The held URL is absolute, on the internal scheme and host. The path is taken as given text and
// encoded whole, so "?" and "#" inside it become %3F and %23.
TEST(HeldLauncherUrl, IsTheInternalPageWithThePathGiven) {
  EXPECT_EQ(held_launcher_url("https://doctor.orvel.health", "Orvel Doctor", "/patients?id=7#notes").href(),
            "orvel://localhost/index.html?portal=https%3A%2F%2Fdoctor.orvel.health&name=Orvel+Doctor"
            "&path=%2Fpatients%3Fid%3D7%23notes&mode=held");
}

// Unlike the other builders, this returns a relative string with no scheme. A trailing "?" with an
// empty query is still kept in the path, as %3F.
TEST(StartLauncherUrl, IsTheAppRelativePageWithTheStartQuery) {
  EXPECT_EQ(start_launcher_url("https://doctor.orvel.health", "Orvel Doctor", "/"),
            "index.html?portal=https%3A%2F%2Fdoctor.orvel.health&name=Orvel+Doctor&path=%2F&mode=start");
  EXPECT_EQ(start_launcher_url("https://doctor.orvel.health", "Orvel Doctor", "/a?"),
            "index.html?portal=https%3A%2F%2Fdoctor.orvel.health&name=Orvel+Doctor&path=%2Fa%3F&mode=start");
}

// The page's path, query and fragment are joined into one path value. An empty query ("a?") or an
// empty fragment ("a#") keeps its marker. The portal value always comes from the first argument,
// never from the page's own origin.
TEST(OfflineLauncherUrl, CarriesThePagesPathTextAndAlwaysThePortalOrigin) {
  struct Case {
    const char* page;
    const char* url;
  } cases[] = {
      {"https://doctor.orvel.health/patients?id=7#notes",
       "orvel://localhost/index.html?portal=https%3A%2F%2Fdoctor.orvel.health&name=Orvel+Doctor"
       "&path=%2Fpatients%3Fid%3D7%23notes&mode=offline"},
      {"https://doctor.orvel.health/a?", "orvel://localhost/index.html?portal=https%3A%2F%2Fdoctor.orvel.health"
                                         "&name=Orvel+Doctor&path=%2Fa%3F&mode=offline"},
      {"https://doctor.orvel.health/a#", "orvel://localhost/index.html?portal=https%3A%2F%2Fdoctor.orvel.health"
                                         "&name=Orvel+Doctor&path=%2Fa%23&mode=offline"},
      // Another allowed origin: the portal value stays the edition's own.
      {"https://other.orvel.health/x", "orvel://localhost/index.html?portal=https%3A%2F%2Fdoctor.orvel.health"
                                       "&name=Orvel+Doctor&path=%2Fx&mode=offline"},
  };
  for (const Case& c : cases) {
    const url::Url offline = offline_launcher_url("https://doctor.orvel.health", "Orvel Doctor", parse(c.page));
    EXPECT_EQ(offline.href(), c.url) << c.page;
    EXPECT_EQ(offline.scheme(), "orvel");
    EXPECT_EQ(offline.host(), "localhost");
  }
}

// The relative start URL is resolved against the internal root, so that both forms are served
// through the page asset table. The query does not change which asset is served: both get the HTML
// start page.
TEST(LauncherUrls, ResolveToTheStartPageOnTheInternalScheme) {
  const url::Url root = parse("orvel://localhost/");
  auto start = url::Url::parse(start_launcher_url("https://doctor.orvel.health", "Orvel Doctor", "/"), &root);
  ASSERT_TRUE(start.ok());
  const url::Url offline =
      offline_launcher_url("https://doctor.orvel.health", "Orvel Doctor", parse("https://doctor.orvel.health/"));
  for (const url::Url& page : {start.value(), offline}) {
    const auto response = assets::serve_asset(assets::page_asset_table(), {}, page.href(), "orvel://localhost");
    EXPECT_EQ(response.header("Content-Type"), "text/html") << page.href();
    EXPECT_NE(response.body.find("<body data-state=\"start\">"), std::string::npos) << page.href();
  }
}

// The refused cases spell out the rules. The keys must be portal, name, path and mode, in that
// order, once each. Every value must be in the builder's own spelling: upper-case hex escapes, and
// '+' for a space in the name. The path must start with a slash, be in a form a parsed URL path
// has, and contain no backslash or unresolved "..". A fragment, a port, another file, another
// scheme or a missing query each fails.
TEST(ShellLauncherUrl, OnlyTheShellsOwnFormsOfThePage) {
  constexpr const char* kPortal = "https://doctor.orvel.health";
  constexpr const char* kName = "Orvel Doctor";
  const std::string own = "orvel://localhost/index.html?portal=https%3A%2F%2Fdoctor.orvel.health&name=Orvel+Doctor";
  const auto root = parse("orvel://localhost/");
  const std::string start = url::Url::parse(start_launcher_url(kPortal, kName, "/patients?id=7#notes"), &root)->href();

  // Every form the shell builds passes.
  for (const std::string& built : {
           start,
           offline_launcher_url(kPortal, kName, parse("https://doctor.orvel.health/a%20b?x=%C3%A4#")).href(),
           offline_launcher_url(kPortal, kName, parse("https://doctor.orvel.health/a?")).href(),
           // Reload on another allowed origin: still this edition's portal value.
           offline_launcher_url(kPortal, kName, parse("https://other.orvel.health/x//y")).href(),
           held_launcher_url(kPortal, kName, "/").href(),
       }) {
    EXPECT_TRUE(is_shell_launcher_url(kPortal, kName, parse(built))) << built;
  }

  // Each refused URL changes one thing from an accepted form, so that the `what` text names the
  // single rule that rejects it.
  const struct {
    const char* what;
    std::string url;
  } refused[] = {
      {"another portal", "orvel://localhost/index.html?portal=https%3A%2F%2Fevil.orvel.health&name=Orvel+Doctor"
                         "&path=%2F&mode=start"},
      {"another name", "orvel://localhost/index.html?portal=https%3A%2F%2Fdoctor.orvel.health&name=Orvel+Doktor"
                       "&path=%2F&mode=start"},
      {"a key more", own + "&path=%2F&mode=start&qa=1"},
      {"a key less", own + "&path=%2F"},
      {"a key twice", own + "&path=%2F&mode=start&mode=start"},
      {"keys in another order", "orvel://localhost/index.html?name=Orvel+Doctor&portal=https%3A%2F%2Fdoctor.orvel.health"
                                "&path=%2F&mode=start"},
      {"a mode of no one", own + "&path=%2F&mode=Start"},
      {"a path without its slash", own + "&path=patients&mode=start"},
      {"a path no URL has", own + "&path=%2Fa+b&mode=start"},
      {"a path with a backslash", own + "&path=%2F%5Cevil.example&mode=start"},
      {"a path that is not yet resolved", own + "&path=%2Fa%2F..%2Fb&mode=offline"},
      {"the same query spelt otherwise", own + "&path=%2f&mode=start"},
      {"the name spelt otherwise", "orvel://localhost/index.html?portal=https%3A%2F%2Fdoctor.orvel.health"
                                   "&name=Orvel%20Doctor&path=%2F&mode=start"},
      {"a fragment", own + "&path=%2F&mode=start#x"},
      {"no query", "orvel://localhost/index.html"},
      {"another file", "orvel://localhost/offline.css?portal=https%3A%2F%2Fdoctor.orvel.health&name=Orvel+Doctor"
                       "&path=%2F&mode=start"},
      {"a port", "orvel://localhost:7000/index.html?portal=https%3A%2F%2Fdoctor.orvel.health&name=Orvel+Doctor"
                 "&path=%2F&mode=start"},
      {"the http form", "http://orvel.localhost/index.html?portal=https%3A%2F%2Fdoctor.orvel.health"
                        "&name=Orvel+Doctor&path=%2F&mode=start"},
  };
  for (const auto& c : refused) EXPECT_FALSE(is_shell_launcher_url(kPortal, kName, parse(c.url))) << c.what;
}

// The script sends a HEAD request for the manifest with a timestamp query, `no-store` and no
// credentials, so the browser cache cannot answer it. If the request succeeds, the page reloads
// normally. If it fails, `off` replaces the location with the offline page.
TEST(ProbeScript, IsTheTemplateWithTheOfflineUrlAsAJsonString) {
  const url::Url offline = offline_launcher_url("https://doctor.orvel.health", "Orvel Doctor",
                                                parse("https://doctor.orvel.health/p?q=1"));
  EXPECT_EQ(probe_script(offline),
            "(function(){var off=function(){location.replace(\"orvel://localhost/index.html?portal=https%3A%2F%2F"
            "doctor.orvel.health&name=Orvel+Doctor&path=%2Fp%3Fq%3D1&mode=offline\");};fetch(location.origin+"
            "'/manifest.webmanifest?desktop-check='+Date.now(),{method:'HEAD',cache:'no-store',credentials:'omit',"
            "keepalive:true}).then(function(){location.reload();},off);})();");
}

// A URL with an opaque path keeps a backslash and a double quote. JSON escaping doubles the
// backslash and escapes the quote, so the literal stays one string.
TEST(ProbeScript, EscapesTheUrlAsJson) {
  // A URL may keep a backslash or a quote (e.g. in an opaque path); the
  // literal must still be one JSON string.
  const url::Url odd = parse("orvel:a\\b\"c");
  const std::string script = probe_script(odd);
  EXPECT_NE(script.find("location.replace(\"orvel:a\\\\b\\\"c\")"), std::string::npos) << script;
}

}  // namespace
}  // namespace orvel::launcher
