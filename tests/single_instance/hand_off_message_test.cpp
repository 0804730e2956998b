/*
 * Checks the hand-off message format: the working directory, two NUL bytes, then the arguments
 * joined by single NULs. A directory that is not valid UTF-8 is sent as empty, invalid bytes in an
 * argument become U+FFFD, and decoding rejects a non-UTF-8 directory. socket_path derives the
 * socket's file name from the identifier.
 */
#include <gtest/gtest.h>

#include "single_instance/hand_off_message.h"

namespace orvel::single_instance {
namespace {

using namespace std::string_literals;

TEST(HandOffMessage, EncodesDirectoryDividerAndArguments) {
  EXPECT_EQ(encode_hand_off("/tmp", {"p", "x"}), "/tmp\0\0p\0x"s);
  // "/tmp" (4 bytes) + 2 NULs + "p" + a NUL + "x" gives 9 bytes, with no terminator at the end.
  EXPECT_EQ(encode_hand_off("/tmp", {"p", "x"}).size(), 9u);
  EXPECT_EQ(encode_hand_off("", {}), "\0\0"s);
  EXPECT_EQ(encode_hand_off("/bad\xff", {"p"}), "\0\0p"s);  // a directory that is not UTF-8 goes empty
  EXPECT_EQ(encode_hand_off("/", {"a\xff"}), "/\0\0a\xEF\xBF\xBD"s);
}

TEST(HandOffMessage, DecodesAsTheRunningInstanceReadsIt) {
  struct Case {
    std::string bytes;
    std::optional<HandOff> expected;
  } cases[] = {
      {"/tmp\0\0p\0\0x"s, HandOff{"/tmp", {"p", "", "x"}}},
      {"/tmp\0\0p\0x"s, HandOff{"/tmp", {"p", "x"}}},
      {"p", HandOff{"", {""}}},
      {"/tmp\0\0"s, HandOff{"/tmp", {""}}},
      {"/tmp\0\0p\0"s, HandOff{"/tmp", {"p", ""}}},
      {"\xff\0\0p"s, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_hand_off(c.bytes), c.expected) << testing::PrintToString(c.bytes);
}

TEST(HandOffMessage, RoundTripsEmptyArgumentsInTheMiddle) {
  std::vector<std::string> arguments{"/usr/bin/orvel", "", "x", ""};
  // Empty arguments, including a last one, come back as separate entries.
  EXPECT_EQ(decode_hand_off(encode_hand_off("/home/a", arguments)), (HandOff{"/home/a", arguments}));
}

TEST(SocketPath, ReplacesDotsAndHyphensOnly) {
  // Only '.' and '-' become '_', and case is kept; the result is "/tmp/" + name + "_si.sock".
  EXPECT_EQ(socket_path("a.b-c"), "/tmp/a_b_c_si.sock");
  EXPECT_EQ(socket_path("health.orvel.desktop.doctor"), "/tmp/health_orvel_desktop_doctor_si.sock");
  EXPECT_EQ(socket_path("A.B"), "/tmp/A_B_si.sock");
}

}  // namespace
}  // namespace orvel::single_instance
