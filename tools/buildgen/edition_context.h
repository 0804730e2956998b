#pragma once
// Generation of one edition's `generated_context` from flavours/<id>.json.
#include <filesystem>
#include <string>

namespace orvel::buildgen {

// Reads the edition's build identity, checks it against `project_version`
// (the version the build declares), and writes C++ source that defines
// `orvel::config::generated_context` from literals.
void write_edition_context(const std::filesystem::path& out, const std::filesystem::path& edition_file,
                           const std::string& project_version);

}  // namespace orvel::buildgen
