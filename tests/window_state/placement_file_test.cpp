#include "window_state/placement_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "menu/temp_home.h"

namespace orvel::window_state {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kMainRecord = R"({"width": 1000, "height": 700, "x": 100, "y": 50, "prev_x": 7, "prev_y": 8,)"
                                R"( "maximized": false, "visible": true, "decorated": true, "fullscreen": true})";

const WindowPlacement kMainPlacement{1000, 700, 100, 50, 7, 8, false, true, true, true};

struct ParseCase {
  const char* name;
  std::string text;
  std::optional<PlacementTable> expected;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class ParsePlacementTableTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParsePlacementTableTest, AcceptsWholeRecordsOnly) {
  const auto& c = GetParam();
  EXPECT_EQ(parse_placement_table(c.text), c.expected) << c.text;
}

const std::vector<std::pair<std::string, std::string>> kMainMembers{
    {"width", "1000"}, {"height", "700"},      {"x", "100"},        {"y", "50"},           {"prev_x", "7"},
    {"prev_y", "8"},   {"maximized", "false"}, {"visible", "true"}, {"decorated", "true"}, {"fullscreen", "true"}};

// The main record with one member's value replaced, or the member left out.
std::string main_record(std::string_view key, std::optional<std::string_view> value) {
  std::string text = "{\"main\": {";
  bool first = true;
  for (const auto& [name, original] : kMainMembers) {
    if (name == key && !value) continue;
    if (!first) text += ", ";
    first = false;
    text += "\"" + name + "\": " + std::string(name == key ? *value : original);
  }
  return text + "}}";
}

// The main record with an extra member in front.
std::string main_with(std::string_view member) {
  return "{\"main\": {" + std::string(member) + ", " + kMainRecord.substr(1) + "}";
}

const std::string kValid = "{\"main\": " + kMainRecord + "}";

INSTANTIATE_TEST_SUITE_P(
    Table, ParsePlacementTableTest,
    ::testing::Values(
        ParseCase{"one_record", kValid, PlacementTable{{"main", kMainPlacement}}},
        ParseCase{"empty_table", " {} ", PlacementTable{}},
        ParseCase{"two_labels", "{\"main\": " + kMainRecord + ", \"portal-2\": " + kMainRecord + "}",
                  PlacementTable{{"main", kMainPlacement}, {"portal-2", kMainPlacement}}},
        ParseCase{"keys_in_any_order",
                  R"({"main": {"fullscreen": true, "decorated": true, "visible": true, "maximized": false,)"
                  R"( "prev_y": 8, "prev_x": 7, "y": 50, "x": 100, "height": 700, "width": 1000}})",
                  PlacementTable{{"main", kMainPlacement}}},
        ParseCase{"unknown_keys_skipped", main_with(R"("extra": {"width": [1, {"x": null}], "y": "z"}, "n": 1.5)"),
                  PlacementTable{{"main", kMainPlacement}}},
        ParseCase{"whitespace_after", kValid + " \t\r\n", PlacementTable{{"main", kMainPlacement}}},
        ParseCase{"range_limits",
                  R"({"w": {"width": 4294967295, "height": 0, "x": -2147483648, "y": 2147483647, "prev_x": 0,)"
                  R"( "prev_y": -1, "maximized": true, "visible": false, "decorated": false, "fullscreen": false}})",
                  PlacementTable{{"w", WindowPlacement{4294967295u, 0, -2147483647 - 1, 2147483647, 0, -1, true, false,
                                                       false, false}}}},
        ParseCase{"width_at_its_limit", main_record("width", "4294967295"),
                  PlacementTable{{"main", WindowPlacement{4294967295u, 700, 100, 50, 7, 8, false, true, true, true}}}},
        ParseCase{"missing_fullscreen", main_record("fullscreen", std::nullopt), std::nullopt},
        ParseCase{"missing_width", main_record("width", std::nullopt), std::nullopt},
        ParseCase{"repeated_key", main_with(R"("x": 100)"), std::nullopt},
        ParseCase{"repeated_flag", main_with(R"("visible": true)"), std::nullopt},
        ParseCase{"trailing_comma_in_record", "{\"main\": " + kMainRecord.substr(0, kMainRecord.size() - 1) + ",}}",
                  std::nullopt},
        ParseCase{"trailing_comma_in_table", "{\"main\": " + kMainRecord + ",}", std::nullopt},
        ParseCase{"negative_width", main_record("width", "-1"), std::nullopt},
        ParseCase{"width_over_32_bits", main_record("width", R"(4294967296)"), std::nullopt},
        ParseCase{"x_over_32_bits", main_record("x", R"(2147483648)"), std::nullopt},
        ParseCase{"x_under_32_bits", main_record("x", R"(-2147483649)"), std::nullopt},
        ParseCase{"huge_number", main_record("y", R"(123456789012345678901234567890)"), std::nullopt},
        ParseCase{"fraction", main_record("height", R"(700.0)"), std::nullopt},
        ParseCase{"number_as_text", main_record("height", R"("700")"), std::nullopt},
        ParseCase{"number_for_flag", main_record("maximized", R"(0)"), std::nullopt},
        ParseCase{"null_flag", main_record("fullscreen", R"(null)"), std::nullopt},
        ParseCase{"object_for_number", main_record("prev_x", R"({})"), std::nullopt},
        ParseCase{"record_not_object", R"({"main": [1, 2]})", std::nullopt},
        ParseCase{"record_scalar", R"({"main": 1})", std::nullopt},
        ParseCase{"top_level_array", "[" + kValid + "]", std::nullopt},
        ParseCase{"top_level_number", "1", std::nullopt}, ParseCase{"trailing_text", kValid + " x", std::nullopt},
        ParseCase{"second_object", kValid + "{}", std::nullopt},
        ParseCase{"byte_order_mark", "\xEF\xBB\xBF" + kValid, std::nullopt},
        ParseCase{"nul_then_junk", kValid + "\0garbage"s, std::nullopt},
        ParseCase{"nul_after_white_space", kValid + " \0"s, std::nullopt},
        ParseCase{"comment", "// placement\n" + kValid, std::nullopt},
        ParseCase{"cut_short", kValid.substr(0, kValid.size() - 1), std::nullopt},
        ParseCase{"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlacementTableText, IsPrettyPrintedInFieldOrderWithoutFinalLineFeed) {
  PlacementTable table{{"main", kMainPlacement},
                       {"portal-1", WindowPlacement{1, 2, -3, -4, 5, 6, true, false, false, false}}};
  EXPECT_EQ(placement_table_text(table),
            "{\n"
            "  \"main\": {\n"
            "    \"width\": 1000,\n"
            "    \"height\": 700,\n"
            "    \"x\": 100,\n"
            "    \"y\": 50,\n"
            "    \"prev_x\": 7,\n"
            "    \"prev_y\": 8,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": true\n"
            "  },\n"
            "  \"portal-1\": {\n"
            "    \"width\": 1,\n"
            "    \"height\": 2,\n"
            "    \"x\": -3,\n"
            "    \"y\": -4,\n"
            "    \"prev_x\": 5,\n"
            "    \"prev_y\": 6,\n"
            "    \"maximized\": true,\n"
            "    \"visible\": false,\n"
            "    \"decorated\": false,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}");
  EXPECT_EQ(placement_table_text({}), "{}");
}

TEST(PlacementTableText, ReadsBackAsWritten) {
  PlacementTable table{{"main", kMainPlacement},
                       {"caf\u00e9 \"\\\n",
                        WindowPlacement{4294967295u, 0, -2147483647 - 1, 2147483647, 0, 0, true, false, true, false}}};
  EXPECT_EQ(parse_placement_table(placement_table_text(table)), table);
}

class PlacementFileTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  fs::path folder = home.path() / "a" / "b";
};

TEST_F(PlacementFileTest, WritesIntoNewFoldersAndReplacesTheWholeFile) {
  std::string long_text(4096, ' ');
  fs::create_directories(folder);
  std::ofstream(folder / ".window-state.json", std::ios::binary) << long_text;
  ASSERT_TRUE(write_placement_file(folder, {}));
  std::ifstream file(folder / ".window-state.json", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "{}");

  auto fresh = home.path() / "x" / "y" / "z";
  ASSERT_TRUE(write_placement_file(fresh, {{"main", kMainPlacement}}));
  EXPECT_EQ(read_placement_file(fresh), (PlacementTable{{"main", kMainPlacement}}));
}

TEST_F(PlacementFileTest, ReadsNothingFromAMissingOrUnreadablePlace) {
  EXPECT_TRUE(read_placement_file(std::nullopt).empty());
  EXPECT_TRUE(read_placement_file(folder).empty());
  fs::create_directories(folder / ".window-state.json");  // a folder where the file should be
  EXPECT_TRUE(read_placement_file(folder).empty());
}

TEST_F(PlacementFileTest, ReportsAFolderThatCannotBeCreated) {
  std::ofstream(home.path() / "blocker") << "file";
  EXPECT_FALSE(write_placement_file(home.path() / "blocker" / "data", {}));
}

}  // namespace
}  // namespace orvel::window_state
