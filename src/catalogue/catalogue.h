#pragma once
// The edition catalogue: what distinguishes the four editions at run time.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace orvel::catalogue {

struct Flavour {
  std::string id;
  std::string productName;
  std::string identifier;
  std::string startUrl;
  std::vector<std::string> allowedOrigins;
  std::vector<std::string> frameSources;
  friend bool operator==(const Flavour&, const Flavour&) = default;
};

struct Catalogue {
  std::vector<Flavour> flavours;
  std::vector<std::string> documentHosts;
  std::string documentPathPrefix;
  std::string supportUrl;
  std::string websiteUrl;
  std::string copyright;
};

struct ReadError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;
  std::string to_string() const;  // "<message> at line L column C"
};

Result<Catalogue, ReadError> load_catalogue(std::string_view text);

// The first edition whose identifier equals `identifier` byte for byte.
const Flavour* select_flavour(const Catalogue& catalogue, std::string_view identifier);

}  // namespace orvel::catalogue
