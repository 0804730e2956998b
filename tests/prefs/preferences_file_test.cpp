/*
 * Checks how the zoom preference is stored on disk. read_preferences takes a folder, reads its
 * preferences.json and returns a factor: a single top-level "zoom" number is kept as-is even when
 * it is not a table step, values outside 0.5 to 2.0 are clamped, and any other content gives 1.0.
 * preferences_text produces the exact bytes that write_preferences puts in the file, and the
 * folder is created when absent. Write failures are not reported to the caller.
 */
#include "prefs/preferences_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "menu/temp_home.h"
#include "prefs/zoom_steps.h"
#include "support/file_text.h"

namespace orvel::prefs {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// One table row. The name becomes the test's suffix, text is written as the file's exact bytes,
// and expected is what read_preferences must return.
struct ReadCase {
  const char* name;
  std::string text;
  double expected;
};

// Each row gets its own TempHome, so a file written by one case is never read by another.
class ReadPreferencesTest : public ::testing::TestWithParam<ReadCase> {
 protected:
  testing::TempHome home;
};

TEST_P(ReadPreferencesTest, GivesTheClampedZoomOrOne) {
  const auto& c = GetParam();
  auto folder = home.path() / "data";
  fs::create_directories(folder);
  // Binary mode keeps "\r\n" and embedded NUL bytes unchanged. The temporary stream is closed at
  // the end of the statement, so the file is complete before it is read.
  std::ofstream(folder / "preferences.json", std::ios::binary) << c.text;
  // Streaming c.text prints the offending input when a row fails.
  EXPECT_DOUBLE_EQ(read_preferences(folder), c.expected) << c.text;
}

// A number in range is kept even off the table (1.3). Numbers above or below the range clamp, so a
// huge integer gives 2.0 and -0.0 gives 0.5. Every other shape gives 1.0: a wrong type, a repeated
// top-level key, a byte order mark, a NUL or any text after the object, a cut-off object, a
// non-object top level, 1e400, NaN and a leading plus. An escaped key still matches, and a "zoom"
// nested in another member is ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadPreferencesTest,
    ::testing::Values(ReadCase{"step", R"({"zoom": 1.25})", 1.25}, ReadCase{"off_table", R"({"zoom":1.3})", 1.3},
                      ReadCase{"above", R"({"zoom": 3})", 2.0}, ReadCase{"below", R"({"zoom": -1})", 0.5},
                      ReadCase{"integer", R"({"zoom": 1})", 1.0}, ReadCase{"exponent", R"({"zoom": 15e-1})", 1.5},
                      ReadCase{"huge_integer", R"({"zoom": 123456789012345678901234567890})", 2.0},
                      ReadCase{"whitespace", "\r\n\t {\n\"zoom\" :\t0.75 } \n\r\t", 0.75},
                      ReadCase{"escaped_key", R"({"zo\u006fm": 1.5})", 1.5},
                      ReadCase{"extra_member", R"({"theme": {"a": [1, null, "x"]}, "zoom": 1.75, "b": true})", 1.75},
                      ReadCase{"nested_zoom_ignored", R"({"x": {"zoom": 2}, "zoom": 0.8})", 0.8},
                      ReadCase{"string", R"({"zoom": "1.5"})", 1.0}, ReadCase{"null", R"({"zoom": null})", 1.0},
                      ReadCase{"true", R"({"zoom": true})", 1.0}, ReadCase{"array", R"({"zoom": [1.5]})", 1.0},
                      ReadCase{"object", R"({"zoom": {"v": 1.5}})", 1.0}, ReadCase{"no_zoom", R"({"x": 1.5})", 1.0},
                      ReadCase{"duplicate", R"({"zoom": 1.5, "zoom": 1.5})", 1.0},
                      ReadCase{"duplicate_after_other", R"({"zoom": 1.5, "a": 1, "zoom": 0.8})", 1.0},
                      ReadCase{"byte_order_mark", "\xEF\xBB\xBF{\"zoom\": 1.5}", 1.0},
                      ReadCase{"nul_then_junk", "{\"zoom\": 1.5}\0garbage"s, 1.0},
                      ReadCase{"nul_alone_after", "{\"zoom\": 1.5}\0"s, 1.0},
                      ReadCase{"nul_inside", "{\"zoom\":\0 1.5}"s, 1.0},
                      ReadCase{"trailing_text", R"({"zoom": 1.5} x)", 1.0},
                      ReadCase{"second_object", R"({"zoom": 1.5}{})", 1.0},
                      ReadCase{"comment", "{\"zoom\": 1.5} // note", 1.0},
                      ReadCase{"nbsp", "{\"zoom\": 1.5}\xC2\xA0", 1.0}, ReadCase{"cut_short", R"({"zoom": 1.5)", 1.0},
                      ReadCase{"empty", "", 1.0}, ReadCase{"bare_number", "1.5", 1.0},
                      ReadCase{"top_array", "[1.5]", 1.0}, ReadCase{"overflow", R"({"zoom": 1e400})", 1.0},
                      ReadCase{"nan_text", R"({"zoom": NaN})", 1.0}, ReadCase{"leading_plus", R"({"zoom": +1.5})", 1.0},
                      ReadCase{"negative_zero", R"({"zoom": -0.0})", 0.5}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing folder, no folder at all (nullopt), and a directory standing where the file should be
// each fall back to 1.0 rather than failing.
TEST(ReadPreferences, MissingFileOrFolderGivesOne) {
  testing::TempHome home;
  EXPECT_DOUBLE_EQ(read_preferences(home.path() / "nowhere"), 1.0);
  EXPECT_DOUBLE_EQ(read_preferences(std::nullopt), 1.0);
  // A folder where the file should be cannot be read as one.
  fs::create_directories(home.path() / "dir" / "preferences.json");
  EXPECT_DOUBLE_EQ(read_preferences(home.path() / "dir"), 1.0);
}

using orvel::testing::read_file;

// The number is the shortest one that reads back the same, so 1.1 prints as "1.1", and whole
// values keep a ".0". The 17 bytes counted for 1.1 show that there is no trailing newline.
TEST(PreferencesText, ShortestRoundTripNumberWithADecimal) {
  EXPECT_EQ(preferences_text(1.1), "{\n  \"zoom\": 1.1\n}");
  EXPECT_EQ(preferences_text(1.1).size(), 17u);
  EXPECT_EQ(preferences_text(1.0), "{\n  \"zoom\": 1.0\n}");
  EXPECT_EQ(preferences_text(2.0), "{\n  \"zoom\": 2.0\n}");
  EXPECT_EQ(preferences_text(0.5), "{\n  \"zoom\": 0.5\n}");
  EXPECT_EQ(preferences_text(0.67), "{\n  \"zoom\": 0.67\n}");
  EXPECT_EQ(preferences_text(1.25), "{\n  \"zoom\": 1.25\n}");
  // Every table step survives writing and parsing unchanged, so saving never moves the zoom off
  // the table.
  for (double step : ZOOM_STEPS) EXPECT_DOUBLE_EQ(parse_preferences(preferences_text(step)), step);
}

// The data folder does not exist beforehand; write_preferences has to create it.
TEST(WritePreferences, CreatesTheFolderAndWritesTheExactBytes) {
  testing::TempHome home;
  auto folder = home.data_folder("com.example.desktop.doctor");
  write_preferences(folder, 1.1);
  EXPECT_EQ(read_file(folder / "preferences.json"), "{\n  \"zoom\": 1.1\n}");
  // Rewritten whole: a shorter text leaves nothing of the longer one.
  write_preferences(folder, 1.25);
  // The 1.25 text is one byte longer than the 0.5 text, so the exact match below would fail if the
  // old file were only overwritten in place.
  write_preferences(folder, 0.5);
  EXPECT_EQ(read_file(folder / "preferences.json"), "{\n  \"zoom\": 0.5\n}");
  // What was written reads back through the same path the program uses.
  EXPECT_DOUBLE_EQ(read_preferences(folder), 0.5);
}

// Neither call may throw or report anything; a nullopt folder simply means there is nowhere to
// write.
TEST(WritePreferences, FailuresAreSilent) {
  testing::TempHome home;
  write_preferences(std::nullopt, 1.1);
  // The data folder cannot be made under a plain file.
  std::ofstream(home.path() / "blocker") << "x";
  write_preferences(home.path() / "blocker" / "data", 1.1);
  // The failed attempt leaves nothing at the target path.
  EXPECT_FALSE(fs::exists(home.path() / "blocker" / "data"));
}

}  // namespace
}  // namespace orvel::prefs
