/*
 * Tests of the generated build context for the doctor edition: its identity, content security
 * policy, icons, updater settings, window icon and page assets. A further test checks that every
 * edition's identity file agrees with the catalogue in the source tree. The fixture builds one
 * Context per test from the page asset table and views its config through a reference. The public
 * key test decodes base64 twice, once for the key file and once for its key line. It then checks
 * the key id in the file's comment against the key bytes.
 */
#include "config/context.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace orvel::config {
namespace {

class DoctorContext : public ::testing::Test {
 protected:
  const Context context = generated_context(assets::page_asset_table());
  // config refers into context, so it must stay declared after context to be initialised second.
  const AppConfig& config = context.config;
};

// Decodes the standard base64 alphabet with padding, ignoring no characters. An output buffer as
// long as the input always suffices, since decoding shrinks the text. On bad input the test is
// marked failed and empty bytes come back.
std::string base64_decode(const std::string& text) {
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                        nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    ADD_FAILURE() << "not base64: " << text;
    return {};
  }
  bytes.resize(length);
  return bytes;
}

TEST_F(DoctorContext, IdentityAndVersion) {
  EXPECT_EQ(config.product_name, "Orvel Doctor");
  EXPECT_EQ(config.main_executable_name, "Orvel Doctor");
  EXPECT_EQ(config.identifier, "health.orvel.desktop.doctor");
  EXPECT_EQ(config.identifier.size(), 27u);
  EXPECT_TRUE(config.identifier.ends_with(".desktop.doctor"));
  EXPECT_EQ(config.version, "1.0.0");
  EXPECT_EQ(context.package_info.version.to_string(), "1.0.0");
  EXPECT_EQ(context.package_info.name, "Orvel Doctor");
  EXPECT_EQ(context.package_info.authors, "Orvel Health Ltd.");
  EXPECT_EQ(context.package_info.description.size(), 92u);
  EXPECT_EQ(context.package_info.description,
            "Desktop shell of the four Orvel portal editions (Admin, Hospital, Doctor, Pharmacy) on macOS");
  EXPECT_EQ(context.package_info.package_name, "orvel-desktop");
}

TEST_F(DoctorContext, PolicyOfTheBuiltInPage) {
  EXPECT_EQ(config.content_security_policy,
            (ContentSecurityPolicy{{"base-uri", "'none'"},
                                   {"connect-src", "https://*.orvel.health"},
                                   {"default-src", "'none'"},
                                   {"form-action", "'none'"},
                                   {"frame-ancestors", "'none'"},
                                   {"img-src", "'self'"},
                                   {"script-src", "'self'"},
                                   {"style-src", "'self'"}}));
}

TEST_F(DoctorContext, PageFolderAndBundleIconsThatExist) {
  EXPECT_EQ(config.page_folder, "../offline");
  EXPECT_EQ(config.bundle_icons,
            (std::vector<std::string>{"icons/doctor/32x32.png", "icons/doctor/128x128.png",
                                      "icons/doctor/128x128@2x.png", "icons/doctor/icon.icns",
                                      "icons/doctor/icon.ico"}));
  for (const auto& icon : config.bundle_icons) {
    // Icon paths are relative to the source folder given at build time.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(ORVEL_SOURCE_DIR) / icon)) << icon;
  }
}

TEST_F(DoctorContext, UpdaterSettings) {
  ASSERT_EQ(config.plugin_settings.size(), 1u);
  const UpdaterSettings& updater = config.updater_settings();
  // updater_settings returns the stored entry itself, not a copy.
  EXPECT_EQ(&updater, &config.plugin_settings.at("updater"));
  EXPECT_EQ(updater.size(), 4u);
  EXPECT_EQ(updater.at("endpoints"),
            nlohmann::json::array(
                {"https://store.orvel.health/storage/v1/object/public/desktop-releases/doctor/latest.json",
                 "https://store-backup.orvel.health/storage/v1/object/public/desktop-releases/doctor/latest.json"}));
  EXPECT_EQ(updater.at("windows"), nlohmann::json({{"installMode", "passive"}}));
  // A release must be signed with its version, or an old one could be offered as new.
  EXPECT_EQ(updater.at("requireSignedVersion"), true);
}

TEST_F(DoctorContext, PublicKeyIsAMinisignKeyFileInBase64) {
  const std::string pubkey = config.updater_settings().at("pubkey").get<std::string>();
  // 152 base64 characters without padding decode to 152 / 4 × 3 = 114 bytes: a 56-byte comment
  // line, a newline at 56, a 56-character key line from 57, and a newline at 113.
  EXPECT_EQ(pubkey.size(), 152u);
  const std::string file = base64_decode(pubkey);
  ASSERT_EQ(file.size(), 114u);
  const std::string comment = file.substr(0, 56);
  const std::string key_line = file.substr(57, 56);
  EXPECT_EQ(file[56], '\n');
  EXPECT_EQ(file[113], '\n');
  EXPECT_TRUE(comment.starts_with("untrusted comment: ")) << comment;

  // The key line: "Ed", the 8-byte key id (little-endian), the 32-byte Ed25519 key.
  const std::string key = base64_decode(key_line);
  // The 56 characters of the key line decode to 42 bytes: 2 + 8 + 32.
  ASSERT_EQ(key.size(), 42u);
  EXPECT_EQ(key.substr(0, 2), "Ed");
  char key_id[17];
  // The id bytes 2 to 9 are printed from index 9 down to index 2, turning the little-endian id
  // into 16 upper-case hex digits; each snprintf writes 3 bytes, and the last one's NUL lands in
  // key_id[16].
  for (int i = 0; i < 8; ++i) std::snprintf(key_id + 2 * i, 3, "%02X", static_cast<unsigned char>(key[9 - i]));
  EXPECT_TRUE(comment.ends_with(key_id)) << comment << " vs " << key_id;
}

TEST_F(DoctorContext, DefaultWindowIconAndAssets) {
  EXPECT_EQ(context.default_window_icon.width, 32u);
  EXPECT_EQ(context.default_window_icon.height, 32u);
  // 32 × 32 pixels of 4 bytes each; pixel(x, y) starts at (y × 32 + x) × 4, so (16, 2) starts at
  // byte 320.
  ASSERT_EQ(context.default_window_icon.rgba.size(), 4096u);
  const auto pixel = [&](int x, int y) { return &context.default_window_icon.rgba[(y * 32 + x) * 4]; };
  EXPECT_EQ(pixel(0, 0)[3], 0) << "the corners are transparent";
  EXPECT_EQ(pixel(31, 31)[3], 0);
  EXPECT_EQ(pixel(16, 2)[3], 255) << "the square is opaque";
  // Teal here means the green byte exceeds the red byte.
  EXPECT_GT(pixel(16, 2)[1], pixel(16, 2)[0]) << "and teal";

  EXPECT_NE(context.assets.find("/index.html"), nullptr);
  // The slots share storage with the table, so the table was moved in, not copied.
  EXPECT_EQ(context.assets.slots().data(), assets::page_asset_table().slots().data()) << "moved in unchanged";
}

// Each edition's build identity must agree with its catalogue record, or the
// program would not find itself at start.
TEST(EditionIdentities, AgreeWithTheCatalogue) {
  // Reads a whole file and parses it as JSON; bad JSON throws and fails the test.
  const auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  };
  const std::filesystem::path source(ORVEL_SOURCE_DIR);
  const nlohmann::json catalogue = read(source / "flavours.json");
  ASSERT_EQ(catalogue.at("flavours").size(), 4u);
  for (const auto& flavour : catalogue.at("flavours")) {
    const std::string id = flavour.at("id");
    // Each edition's identity is read from flavours/<id>.json.
    const nlohmann::json identity = read(source / "flavours" / (id + ".json"));
    EXPECT_EQ(identity.at("identifier"), flavour.at("identifier")) << id;
    EXPECT_EQ(identity.at("identifier"), "health.orvel.desktop." + id);
    EXPECT_EQ(identity.at("productName"), flavour.at("productName")) << id;
    EXPECT_EQ(identity.at("mainExecutableName"), flavour.at("productName")) << id;
    EXPECT_EQ(identity.at("package").at("name"), flavour.at("productName")) << id;
    EXPECT_EQ(identity.at("bundleIcons").at(0), "icons/" + id + "/32x32.png");
    for (const auto& endpoint : identity.at("updater").at("endpoints")) {
      EXPECT_NE(endpoint.get<std::string>().find("/desktop-releases/" + id + "/latest.json"), std::string::npos);
    }
    EXPECT_EQ(identity.at("updater").at("pubkey").get<std::string>().size(), 152u) << id;
    EXPECT_EQ(identity.at("updater").at("requireSignedVersion"), true) << id;
  }
}

}  // namespace
}  // namespace orvel::config
