/*
 * Tests of load_catalogue, which turns a JSON text into a Catalogue of flavour records and shared
 * settings, and of select_flavour, which finds a flavour by its identifier. Valid texts are built
 * from two helpers: edition for one flavour and catalogue_with for the whole object. Each helper
 * splices extra members in just before its closing brace. The error table pins down the exact
 * message of the first problem met and requires a line number with it. Further cases check the
 * exact line and column for bytes outside the object. Unknown keys of any value are skipped, but
 * they must still be well-formed JSON.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/embedded_catalogue.h"

namespace orvel::catalogue {
namespace {

// A well-formed edition; the cases below vary one thing at a time.
std::string edition(const std::string& extra = "", const std::string& identifier = "\"health.orvel.desktop.doctor\"") {
  // identifier is raw JSON, quotes included, so a caller can put in another value; extra must
  // begin with a comma.
  return R"({"id": "doctor", "productName": "Orvel Doctor", "identifier": )" + identifier +
         R"(, "startUrl": "https://doctor.orvel.health/", "allowedOrigins": ["https://doctor.orvel.health"],
            "frameSources": [])" +
         extra + "}";
}

std::string catalogue_with(const std::string& flavours, const std::string& extra = "") {
  // flavours gives only the inside of the array; documentHosts and the four texts fill the
  // catalogue's other fields.
  return R"({"flavours": [)" + flavours + R"(], "documentHosts": ["store.orvel.health"],
    "documentPathPrefix": "/storage/v1/object/", "supportUrl": "mailto:support@orvel.health",
    "websiteUrl": "https://orvel.health/", "copyright": "c")" +
         extra + "}";
}

TEST(CatalogueReader, ReadsTheCompiledInCatalogue) {
  // The embedded catalogue must list four flavours in this order, each with an identifier, start
  // address and origin derived from its id.
  auto catalogue = load_catalogue(embedded::catalogue_json);
  ASSERT_TRUE(catalogue.ok()) << catalogue.error().to_string();
  ASSERT_EQ(catalogue->flavours.size(), 4u);
  const char* ids[] = {"admin", "hospital", "doctor", "pharmacy"};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& flavour = catalogue->flavours[i];
    EXPECT_EQ(flavour.id, ids[i]);
    EXPECT_EQ(flavour.identifier, "health.orvel.desktop." + flavour.id);
    EXPECT_EQ(flavour.startUrl, "https://" + flavour.id + ".orvel.health/");
    EXPECT_EQ(flavour.allowedOrigins, std::vector<std::string>{"https://" + flavour.id + ".orvel.health"});
    // Only admin has a frame source, exactly one.
    EXPECT_EQ(flavour.frameSources.size(), flavour.id == "admin" ? 1u : 0u);
  }
  EXPECT_EQ(catalogue->flavours[2].productName, "Orvel Doctor");
  EXPECT_EQ(catalogue->documentHosts, (std::vector<std::string>{"store.orvel.health", "store-backup.orvel.health"}));
  EXPECT_EQ(catalogue->documentPathPrefix, "/storage/v1/object/");
  EXPECT_EQ(catalogue->supportUrl, "mailto:support@orvel.health");
  EXPECT_EQ(catalogue->websiteUrl, "https://orvel.health/");
  EXPECT_EQ(catalogue->copyright, "\u00a9 2026 Orvel Health Ltd.");
}

TEST(CatalogueReader, SkipsUnknownKeysWhateverTheirValue) {
  // Unknown keys at both levels, holding nested objects, arrays, null and numbers; trailing white
  // space of all four kinds is accepted as well.
  auto text = catalogue_with(edition(R"(, "portalDir": "x", "microphone": true, "more": {"a": [1, {"b": null}]})"),
                             R"(, "$comment": "note", "version": 1, "nested": [[], {}])");
  auto catalogue = load_catalogue(text + " \n\t\r\n");
  ASSERT_TRUE(catalogue.ok()) << catalogue.error().to_string();
  EXPECT_EQ(catalogue->flavours.at(0).productName, "Orvel Doctor");
}

TEST(CatalogueReader, AcceptsEmptyListsAndTexts) {
  auto catalogue = load_catalogue(catalogue_with(""));
  ASSERT_TRUE(catalogue.ok()) << catalogue.error().to_string();
  EXPECT_TRUE(catalogue->flavours.empty());
  // Empty strings and lists are valid values, not missing ones.
  auto empty_origins = load_catalogue(catalogue_with(
      R"({"id": "", "productName": "", "identifier": "", "startUrl": "", "allowedOrigins": [], "frameSources": []})"));
  ASSERT_TRUE(empty_origins.ok());
  EXPECT_TRUE(empty_origins->flavours.at(0).allowedOrigins.empty());
}

struct ErrorCase {
  const char* name;
  std::string text;
  std::string message;
};

// Makes test output show the case's name instead of its bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class CatalogueErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(CatalogueErrors, ReportsTheFirstErrorWithItsPosition) {
  auto catalogue = load_catalogue(GetParam().text);
  ASSERT_FALSE(catalogue.ok());
  EXPECT_EQ(catalogue.error().message, GetParam().message);
  // Lines count from 1.
  EXPECT_GE(catalogue.error().line, 1u);
  EXPECT_NE(catalogue.error().to_string().find(" at line "), std::string::npos);
}

// MissingIdentifierBeforeStartUrl lacks both identifier and startUrl but names only identifier, so
// only the first missing field, in field order, is reported. DuplicateBeforeItsValueIsRead shows
// that the repeated key is caught before its null value could raise a type error.
INSTANTIATE_TEST_SUITE_P(
    Table, CatalogueErrors,
    testing::Values(
        ErrorCase{"TrailingObject", catalogue_with("") + " {}", "trailing characters"},
        ErrorCase{"TopLevelArray", "[]", "invalid type: sequence, expected struct Catalogue"},
        ErrorCase{"TopLevelNull", "null", "invalid type: null, expected struct Catalogue"},
        ErrorCase{"FlavoursNotAList", R"({"flavours": {}})", "invalid type: map, expected a sequence"},
        ErrorCase{"FlavourNotAnObject", catalogue_with("3"), "invalid type: integer `3`, expected struct Flavour"},
        ErrorCase{"NullProductName",
                  catalogue_with(R"({"id": "doctor", "productName": null})"),
                  "invalid type: null, expected a string"},
        ErrorCase{"NullList", catalogue_with(R"({"allowedOrigins": null})"), "invalid type: null, expected a sequence"},
        ErrorCase{"NumberInList", catalogue_with(R"({"frameSources": ["a", 1.5]})"),
                  "invalid type: floating point `1.5`, expected a string"},
        ErrorCase{"BooleanText", R"({"copyright": true})", "invalid type: boolean `true`, expected a string"},
        ErrorCase{"MissingIdentifierBeforeStartUrl",
                  catalogue_with(R"({"id": "d", "productName": "p", "allowedOrigins": [], "frameSources": []})"),
                  "missing field `identifier`"},
        ErrorCase{"MissingCatalogueField", R"({"flavours": [], "documentHosts": []})",
                  "missing field `documentPathPrefix`"},
        ErrorCase{"DuplicateEvenWhenEqual", R"({"copyright": "a", "copyright": "a"})", "duplicate field `copyright`"},
        ErrorCase{"DuplicateBeforeItsValueIsRead", catalogue_with(R"({"id": "a", "id": null})"), "duplicate field `id`"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CatalogueReader, KeysDifferingInCaseAreUnknownKeys) {
  // Keys match case-sensitively: "ID" with a number and "Flavours" with null are skipped as
  // unknown keys.
  auto catalogue = load_catalogue(catalogue_with(edition(R"(, "ID": 5, "Flavours": null)")));
  EXPECT_TRUE(catalogue.ok());
}

TEST(CatalogueReader, MalformedSkippedValueIsStillAnError) {
  // A skipped value whose array ends with a comma still fails the whole load.
  auto catalogue = load_catalogue(catalogue_with(edition(R"(, "portalDir": [1,])")));
  ASSERT_FALSE(catalogue.ok());
}

TEST(CatalogueReader, PositionPointsAtTheOffendingLine) {
  // The bad value sits on the third line, after two newlines.
  auto catalogue = load_catalogue("{\n  \"flavours\": [],\n  \"copyright\": 7\n}");
  ASSERT_FALSE(catalogue.ok());
  EXPECT_EQ(catalogue.error().line, 3u);
}

// Bytes the JSON event reader would pass over unseen: every byte counts.
TEST(CatalogueReader, RefusesWhatStandsOutsideTheObjectWithItsPosition) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string text;
    std::string message;
    std::size_t line, column;
  };
  const std::string valid = catalogue_with("");
  // For last_column: if the last line holds k characters, rfind gives p and the size is p + 1 + k,
  // so the result is k + 1, the column just past the closing brace. In "NUL alone" a space comes
  // first, so the error is one column further.
  const std::size_t last_line = static_cast<std::size_t>(std::count(valid.begin(), valid.end(), '\n')) + 1;
  const std::size_t last_column = valid.size() - valid.rfind('\n');  // the byte after the closing brace
  const std::vector<Case> table{
      {"byte order mark", "\xEF\xBB\xBF" + valid, "expected value", 1, 1},
      {"byte order mark after white space", " \xEF\xBB\xBF" + valid, "", 1, 2},
      {"NUL then junk", valid + "\0garbage"s, "trailing characters", last_line, last_column},
      {"NUL alone", valid + " \0"s, "trailing characters", last_line, last_column + 1},
      {"NUL between tokens", "{\"flavours\":\0 []}"s, "", 1, 13},
  };
  for (const auto& c : table) {
    auto catalogue = load_catalogue(c.text);
    ASSERT_FALSE(catalogue.ok()) << c.name;
    // An empty message means only the position is checked.
    if (!c.message.empty()) {
      EXPECT_EQ(catalogue.error().message, c.message) << c.name;
    }
    EXPECT_EQ(catalogue.error().line, c.line) << c.name << ": " << catalogue.error().to_string();
    EXPECT_EQ(catalogue.error().column, c.column) << c.name << ": " << catalogue.error().to_string();
  }
  // White space of the four kinds is all that may surround the object.
  EXPECT_TRUE(load_catalogue(" \t\r\n" + valid + " \t\r\n").ok());
}

TEST(SelectFlavour, MatchesByteForByteAndTakesTheFirst) {
  auto text = catalogue_with(edition(R"(, "portalDir": "first")") + "," + edition() + "," +
                             edition("", "\"health.orvel.desktop.admin\""));
  auto catalogue = load_catalogue(text);
  ASSERT_TRUE(catalogue.ok()) << catalogue.error().to_string();
  // Two flavours share the doctor identifier, and the first, the one carrying portalDir, is
  // returned; a different case, a trailing space, a prefix or empty text all find nothing.
  EXPECT_EQ(select_flavour(*catalogue, "health.orvel.desktop.doctor"), &catalogue->flavours[0]);
  EXPECT_EQ(select_flavour(*catalogue, "health.orvel.desktop.admin"), &catalogue->flavours[2]);
  EXPECT_EQ(select_flavour(*catalogue, "Health.orvel.desktop.doctor"), nullptr);
  EXPECT_EQ(select_flavour(*catalogue, "health.orvel.desktop.doctor "), nullptr);
  EXPECT_EQ(select_flavour(*catalogue, "health.orvel.desktop.docto"), nullptr);
  EXPECT_EQ(select_flavour(*catalogue, ""), nullptr);
}

}  // namespace
}  // namespace orvel::catalogue
