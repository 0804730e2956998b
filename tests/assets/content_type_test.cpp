/*
 * Checks the order content_type decides in: a recognised file signature first, then the extension,
 * matched case-insensitively, then text/html for unknown or missing extensions. SVG always goes by
 * name.
 */
#include "assets/content_type.h"

#include <gtest/gtest.h>

#include <string>

namespace orvel::assets {
namespace {

using namespace std::string_literals;

TEST(ContentType, SignatureFirstThenTheNameThenHtml) {
  const std::string png = "\x89PNG\r\n\x1A\n rest"s;
  struct Case {
    const char* name;
    std::string bytes;
    const char* type;
  } cases[] = {
      {"/orvel-logo.png", png, "image/png"},
      {"/logo.txt", png, "image/png"},                 // the bytes win over the name
      {"/logo.svg", png, "image/svg+xml"},             // except for SVG, never sniffed
      {"/offline.css", "body { color: red }", "text/css"},
      {"/offline.js", "(function(){})()", "text/javascript"},
      {"/index.html", "<!doctype html>", "text/html"},
      {"/OFFLINE.CSS", "body{}", "text/css"},
      {"/data.json", "{}", "application/json"},
      {"/index", "<!doctype html>", "text/html"},      // no extension
      {"/a/b", "anything", "text/html"},
      {"/file.unknownext", "text", "text/html"},
      {"/font.woff2", "wOF2....", "font/woff2"},
      {"/anim.gif", "GIF89a...", "image/gif"},
      {"/tiny.png", "\x89PN", "image/png"},            // too short to sniff: by name
  };
  // The name is streamed on failure to tell the cases apart. "/tiny.png" holds fewer bytes than
  // the eight-byte PNG signature, so it falls back to its extension.
  for (const Case& c : cases) EXPECT_EQ(content_type(c.name, c.bytes), c.type) << c.name;
}

}  // namespace
}  // namespace orvel::assets
