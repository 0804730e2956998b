// Origins of the URLs the shell's navigation decisions compare.
#include <gtest/gtest.h>

#include "url/url.h"

namespace orvel::url {
namespace {

Url parsed(std::string_view text) {
  auto url = Url::parse(text);
  EXPECT_TRUE(url.ok()) << text << ": " << (url.ok() ? "" : url.error().description);
  return std::move(url).value();
}

struct TupleCase {
  const char* url;
  const char* scheme;
  const char* host;
  std::uint16_t port;
  const char* serialization;
};

class TupleOrigin : public testing::TestWithParam<TupleCase> {};

TEST_P(TupleOrigin, HasSchemeHostAndPortWithTheDefaultFilledIn) {
  const TupleCase& c = GetParam();
  const Origin origin = parsed(c.url).origin();
  EXPECT_FALSE(origin.is_opaque());
  EXPECT_EQ(origin.scheme(), c.scheme);
  EXPECT_EQ(origin.host(), c.host);
  EXPECT_EQ(origin.port(), c.port);
  EXPECT_EQ(origin.ascii_serialization(), c.serialization);
}

INSTANTIATE_TEST_SUITE_P(
    ShellUrls, TupleOrigin,
    testing::Values(
        TupleCase{"https://doctor.orvel.health/", "https", "doctor.orvel.health", 443, "https://doctor.orvel.health"},
        TupleCase{"https://doctor.orvel.health/patients?id=7#notes", "https", "doctor.orvel.health", 443,
                  "https://doctor.orvel.health"},
        TupleCase{"https://store.orvel.health/storage/v1/object/sign/documents/a.pdf?token=x", "https",
                  "store.orvel.health", 443, "https://store.orvel.health"},
        TupleCase{"https://doctor.orvel.health:443/", "https", "doctor.orvel.health", 443, "https://doctor.orvel.health"},
        TupleCase{"https://doctor.orvel.health:8443/", "https", "doctor.orvel.health", 8443,
                  "https://doctor.orvel.health:8443"},
        TupleCase{"HTTPS://Doctor.ORVEL.Health/", "https", "doctor.orvel.health", 443, "https://doctor.orvel.health"},
        TupleCase{"http://doctor.orvel.health/", "http", "doctor.orvel.health", 80, "http://doctor.orvel.health"},
        TupleCase{"https://user:secret@doctor.orvel.health/#x", "https", "doctor.orvel.health", 443,
                  "https://doctor.orvel.health"},
        TupleCase{"https://b\xC3\xBC" "cher.example/", "https", "xn--bcher-kva.example", 443,
                  "https://xn--bcher-kva.example"},
        TupleCase{"ws://127.1:80/", "ws", "127.0.0.1", 80, "ws://127.0.0.1"},
        TupleCase{"wss://[::1]/", "wss", "[::1]", 443, "wss://[::1]"},
        TupleCase{"ftp://files.example/", "ftp", "files.example", 21, "ftp://files.example"},
        TupleCase{"blob:https://doctor.orvel.health/6f1c2a9e-0d3b-4a51-9f43-2b8c1e7d5a10", "https",
                  "doctor.orvel.health", 443, "https://doctor.orvel.health"},
        TupleCase{"blob:http://localhost:5173/uuid", "http", "localhost", 5173, "http://localhost:5173"}));

TEST(Origin, EqualForTheSameSchemeHostAndPort) {
  const Origin portal = parsed("https://doctor.orvel.health/").origin();
  EXPECT_EQ(parsed("https://doctor.orvel.health:443/patients").origin(), portal);
  EXPECT_EQ(parsed("HTTPS://DOCTOR.orvel.health").origin(), portal);
  EXPECT_EQ(parsed("blob:https://doctor.orvel.health/uuid").origin(), portal);
  EXPECT_EQ(Origin::tuple("https", "doctor.orvel.health", 443), portal);
  EXPECT_FALSE(parsed("http://doctor.orvel.health/").origin() == portal);
  EXPECT_FALSE(parsed("https://doctor.orvel.health:444/").origin() == portal);
  EXPECT_FALSE(parsed("https://store.orvel.health/").origin() == portal);
}

TEST(Origin, OpaqueForEveryOtherSchemeAndNeverEqual) {
  for (const char* text : {"about:blank", "about:srcdoc", "file:///etc/passwd", "data:text/html,x", "mailto:a@b.c",
                           "orvel://localhost/index.html", "blob:about:blank", "blob:file:///x",
                           "blob:ws://doctor.orvel.health/", "blob:not a url", "blob:blob:https://a.example/"}) {
    SCOPED_TRACE(text);
    const Url url = parsed(text);
    const Origin first = url.origin();
    EXPECT_TRUE(first.is_opaque());
    EXPECT_EQ(first.ascii_serialization(), "null");
    EXPECT_EQ(first.scheme(), "");
    EXPECT_EQ(first.port(), 0);
    EXPECT_FALSE(first == url.origin());  // a fresh origin each time, even from the same URL
    EXPECT_FALSE(first == Origin::opaque());
    EXPECT_FALSE(first == parsed("https://doctor.orvel.health/").origin());
    const Origin copy = first;
    EXPECT_EQ(copy, first);  // but one origin stays equal to itself
  }
}

TEST(Origin, DefaultPorts) {
  EXPECT_EQ(default_port("http"), 80);
  EXPECT_EQ(default_port("ws"), 80);
  EXPECT_EQ(default_port("https"), 443);
  EXPECT_EQ(default_port("wss"), 443);
  EXPECT_EQ(default_port("ftp"), 21);
  EXPECT_EQ(default_port("file"), std::nullopt);
  EXPECT_EQ(default_port("HTTP"), std::nullopt);
}

}  // namespace
}  // namespace orvel::url
