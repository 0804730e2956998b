// Hostile input must never crash or hang the URL parser, and whatever it
// accepts must serialise to a text that parses back to the same URL.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace {

using orvel::url::Url;

[[noreturn]] void fail(const char* what, std::string_view a, std::string_view b) {
  std::fprintf(stderr, "%s\n  first:  [%.*s]\n  second: [%.*s]\n", what, static_cast<int>(a.size()), a.data(),
               static_cast<int>(b.size()), b.data());
  std::abort();
}

void expect_same(const char* what, std::string_view a, std::string_view b) {
  if (a != b) fail(what, a, b);
}

void expect_same_optional(const char* what, std::optional<std::string_view> a, std::optional<std::string_view> b) {
  if (a.has_value() != b.has_value()) fail(what, a.value_or("(absent)"), b.value_or("(absent)"));
  if (a) expect_same(what, *a, *b);
}

void check(const orvel::Result<Url, orvel::url::ParseError>& result) {
  if (!result.ok()) {
    if (result.error().description.empty()) fail("failure without a description", "", "");
    return;
  }
  const Url& url = *result;
  const auto again = Url::parse(url.href());
  if (!again.ok()) fail("serialisation does not parse", url.href(), again.error().description);
  expect_same("href", url.href(), again->href());
  expect_same("scheme", url.scheme(), again->scheme());
  expect_same("username", url.username(), again->username());
  expect_same("password", url.password(), again->password());
  expect_same_optional("host", url.host(), again->host());
  expect_same("path", url.path(), again->path());
  expect_same_optional("query", url.query(), again->query());
  expect_same_optional("fragment", url.fragment(), again->fragment());
  if (url.port() != again->port()) fail("port", url.href(), again->href());
  if (url.has_opaque_path() != again->has_opaque_path()) fail("opaque path", url.href(), again->href());

  // path_text is the tail of the serialisation.
  const std::string tail = orvel::url::path_text(url);
  const std::string& href = url.href();
  if (tail.size() > href.size() || href.compare(href.size() - tail.size(), tail.size(), tail) != 0) {
    fail("path_text is not the end of href", href, tail);
  }

  // A tuple origin parses back to itself; an opaque one equals nothing else.
  const orvel::url::Origin origin = url.origin();
  const std::string serialized = origin.ascii_serialization();
  if (origin.is_opaque()) {
    if (serialized != "null" || origin == url.origin()) fail("opaque origin", href, serialized);
  } else {
    const auto origin_url = Url::parse(serialized);
    if (!origin_url.ok() || !(origin_url->origin() == origin)) fail("origin does not round-trip", href, serialized);
  }

  // The query read as form data serialises to a canonical form that reads back the same.
  const auto pairs = orvel::url::form_urldecode(url.query().value_or(""));
  const std::string encoded = orvel::url::form_urlencode(pairs);
  if (orvel::url::form_urldecode(encoded) != pairs) fail("form data does not round-trip", href, encoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const Url portal = *Url::parse("https://doctor.orvel.health/patients/7?tab=notes#top");
  static const Url file_base = *Url::parse("file:///C:/Users/orvel/a.txt");
  static const Url other_base = *Url::parse("sc://host/a/b?c");
  check(Url::parse(input));
  check(Url::parse(input, &portal));
  check(Url::parse(input, &file_base));
  check(Url::parse(input, &other_base));
  return 0;
}
