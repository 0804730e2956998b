#pragma once
// Random URL texts near the policy's edges (its origins, hosts, prefix, frame
// page and the shell's own pages, spelled in odd ways) and byte-level mutations
// of them, from a seeded generator so that a failure can be replayed.
#include <array>
#include <random>
#include <string>
#include <string_view>

namespace orvel::testing {

class UrlCorpus {
 public:
  explicit UrlCorpus(std::uint32_t seed) : random_(seed) {}

  std::string next() {
    std::string text(pick(kSchemes));
    text += pick(kUserinfo);
    text += pick(kHosts);
    text += pick(kPorts);
    text += pick(kPaths);
    text += pick(kQueries);
    text += pick(kFragments);
    if (chance(4)) text = std::string(pick(kWholeUrls));
    if (chance(2)) mutate(text);
    return text;
  }

 private:
  static constexpr std::array<std::string_view, 18> kSchemes = {
      "https://", "http://", "HTTPS://", "blob:https://", "blob:http://", "blob:", "orvel://", "ORVEL://",
      "file://", "ftp://", "ws://", "wss://", "https:", "https:/", "https:\\\\", "about:", "data:", ""};
  static constexpr std::array<std::string_view, 6> kUserinfo = {"", "", "", "user@", "u:p@", "doctor.orvel.example@"};
  static constexpr std::array<std::string_view, 16> kHosts = {
      "doctor.orvel.example", "DOCTOR.Orvel.Example", "doctor.orvel.example.", "storage.orvel-files.example",
      "STORAGE.orvel-files.EXAMPLE", "cdn.orvel-files.example", "maps.example.org", "orvel.localhost", "localhost",
      "LOCALHOST", "elsewhere.example", "doctor.orvel.example.elsewhere.example", "xn--dotor-9ra.orvel.example",
      "d\xC3\xB6" "ctor.orvel.example", "[::1]", "127.0.0.1"};
  static constexpr std::array<std::string_view, 8> kPorts = {"", "", "", ":443", ":80", ":8443", ":0443", ":"};
  static constexpr std::array<std::string_view, 14> kPaths = {
      "/", "", "/storage/v1/object/a.pdf", "/storage/v1/object", "/Storage/v1/object/a.pdf",
      "/storage/v1/object/../../x", "/storage/v1/object/%2e%2e/x", "/export/embed.html", "/export/embed.html/",
      "/export/Embed.html", "blank", "srcdoc", "/index.html", "/a%20b"};
  static constexpr std::array<std::string_view, 6> kQueries = {"", "", "?", "?bbox=90.3,23.7", "?a=1&b=%2F", "?x=https://doctor.orvel.example/"};
  static constexpr std::array<std::string_view, 4> kFragments = {"", "", "#", "#top"};
  static constexpr std::array<std::string_view, 12> kWholeUrls = {
      "about:blank", "about:srcdoc", "about:blank#x", "about:config", "mailto:help@orvel.example",
      "tel:+8801700000000", "sms:+880", "javascript:alert(1)", "data:text/html,hi",
      "blob:https://doctor.orvel.example/6d1c9a0e", "orvel://localhost/index.html?mode=start",
      "https://maps.example.org/export/embed.html?bbox=90.3,23.7"};
  static constexpr std::string_view kAlphabet = "@:/\\?#%.-_[]aAzZ09 \t\n\x7f\xc3\xa4";

  template <std::size_t N>
  std::string_view pick(const std::array<std::string_view, N>& choices) {
    return choices[std::uniform_int_distribution<std::size_t>(0, N - 1)(random_)];
  }
  bool chance(int one_in) { return std::uniform_int_distribution<int>(1, one_in)(random_) == 1; }

  void mutate(std::string& text) {
    int edits = std::uniform_int_distribution<int>(1, 4)(random_);
    for (int i = 0; i < edits; ++i) {
      std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size())(random_);
      char c = chance(5) ? static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random_))
                         : kAlphabet[std::uniform_int_distribution<std::size_t>(0, kAlphabet.size() - 1)(random_)];
      switch (std::uniform_int_distribution<int>(0, 2)(random_)) {
        case 0:
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
          break;
        case 1:
          if (at < text.size()) text[at] = c;
          break;
        default:
          if (at < text.size()) text.erase(at, 1);
          break;
      }
    }
  }

  std::mt19937 random_;
};

}  // namespace orvel::testing
