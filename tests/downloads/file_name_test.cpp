#include "downloads/file_name.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvel::downloads {
namespace {

struct NameCase {
  std::string proposed;
  std::string expected;
};

class CleanFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(CleanFileName, GivesTheSafeName) {
  EXPECT_EQ(clean_file_name(std::filesystem::path("/home/u/Downloads") / GetParam().proposed), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CleanFileName,
    ::testing::Values(NameCase{"Q1: sales?.pdf", "Q1 sales.pdf"},                    // reserved characters go
                      NameCase{"  ..hidden.txt  ", "hidden.txt"},                    // trimmed, then no leading dots
                      NameCase{"a\\b.txt", "b.txt"},                                 // after the last backslash
                      NameCase{"dir\\", "download"},                                 // ends with a backslash
                      NameCase{"...", "download"}, NameCase{"   ", "download"},      //
                      NameCase{". .x", ".x"},                                        // dot, space, then trimmed again
                      NameCase{"\"a*b<c>d|e\".txt", "abcde.txt"},                    //
                      NameCase{"tab\there\x7f\xc2\x85.txt", "tabhere.txt"},          // C0, DEL, C1 controls
                      NameCase{"\xc2\xa0\xe3\x80\x80name\xe2\x80\xa8", "name"},      // Unicode white space trimmed
                      NameCase{"two  inner spaces.pdf", "two  inner spaces.pdf"},    // inner spaces stay
                      NameCase{"\xff\xfe.txt", "\xef\xbf\xbd\xef\xbf\xbd.txt"},      // invalid UTF-8 repaired
                      NameCase{"প্রেসক্রিপশন.pdf", "প্রেসক্রিপশন.pdf"},                    //
                      NameCase{"archive.tar.gz", "archive.tar.gz"}));

TEST(CleanFileNameEdges, PathsWithoutAFinalComponentGiveDownload) {
  for (const char* path : {"", "/", "/home/u/..", "..", "."}) {
    EXPECT_EQ(clean_file_name(path), "download") << path;
  }
  // A trailing slash or "." step does not hide the last name.
  EXPECT_EQ(clean_file_name("/tmp/report.pdf/"), "report.pdf");
  EXPECT_EQ(clean_file_name("/tmp/report.pdf/."), "report.pdf");
  EXPECT_EQ(clean_file_name("report.pdf"), "report.pdf");
}

TEST(CleanFileNameEdges, CutsAt180ScalarValues) {
  std::string e_acute;
  for (int i = 0; i < 200; ++i) e_acute += "\u00e9";
  auto cut = clean_file_name(e_acute);
  EXPECT_EQ(cut.size(), 360u);
  EXPECT_EQ(cut, e_acute.substr(0, 360));

  // Characters outside the basic plane count once each, as scalar values.
  std::string faces;
  for (int i = 0; i < 181; ++i) faces += "\U0001F600";
  EXPECT_EQ(clean_file_name(faces).size(), 180u * 4);
}

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A file system takes at most 255 bytes per name. The search may add up to
// " (2147483647)" (13 bytes) and the webview its partial-file suffix: the name
// is cut at a character boundary to leave room for both, keeping its extension.
TEST(FitFileName, LeavesRoomForTheSearchsNumberAndThePartialSuffix) {
  const std::string bengali = "\u09aa";  // three bytes
  const std::string e_acute = "\u00e9";  // two bytes
  struct Case {
    std::string name;
    std::size_t partial_suffix_bytes;
    std::string expected;
  };
  const std::vector<Case> table{
      {"report.pdf", 11, "report.pdf"},
      {repeat(bengali, 85) + ".pdf", 0, repeat(bengali, 79) + ".pdf"},          // 259 bytes: the stem gives way
      {repeat(bengali, 85) + ".pdf", 11, repeat(bengali, 75) + ".pdf"},         // and more for ".wkdownload"
      {"ab" + repeat(bengali, 85) + ".txt", 0, "ab" + repeat(bengali, 78) + ".txt"},  // never inside a character
      {repeat(e_acute, 121), 0, repeat(e_acute, 121)},                          // exactly 242 bytes
      {repeat(e_acute, 180), 0, repeat(e_acute, 121)},                          //
      {repeat("\U0001F600", 180), 0, repeat("\U0001F600", 60)},                // four-byte characters
      {"a." + repeat(e_acute, 121), 0, "a." + repeat(e_acute, 120)},            // no stem left: cut at the end
  };
  for (const auto& c : table) {
    auto fitted = fit_file_name(c.name, c.partial_suffix_bytes);
    EXPECT_EQ(fitted, c.expected) << c.name;
    EXPECT_LE(fitted.size() + 13 + c.partial_suffix_bytes, 255u) << c.name;
  }
}

TEST(CleanFileNameEdges, KeepsASpaceLeftAtTheCut) {
  std::string name = std::string(179, 'a') + " tail.pdf";
  EXPECT_EQ(clean_file_name(name), std::string(179, 'a') + " ");
}

TEST(FinalComponentText, NamesTheLastComponentOrNothing) {
  EXPECT_EQ(final_component_text("/a/report (1).pdf"), "report (1).pdf");
  EXPECT_EQ(final_component_text("/a/b//"), "b");
  EXPECT_EQ(final_component_text("/"), std::nullopt);
  EXPECT_EQ(final_component_text(""), std::nullopt);
  EXPECT_EQ(final_component_text("/a/b/.."), std::nullopt);
}

}  // namespace
}  // namespace orvel::downloads
