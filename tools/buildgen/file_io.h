#pragma once
// Whole-file reads and writes for the build-time generators.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvel::buildgen {

std::string read_file(const std::filesystem::path& path);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);

// Leaves an identical file untouched so that its dependants are not rebuilt.
void write_file_if_changed(const std::filesystem::path& path, const std::string& content);
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace orvel::buildgen
