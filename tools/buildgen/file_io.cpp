/*
 * Reads whole files as bytes and writes generated output only when its content differs, so
 * rerunning a generator leaves unchanged outputs and their timestamps alone. Reads throw on a path
 * that cannot be opened; writes create missing parent folders and throw when the flushed stream
 * has failed.
 */
#include "file_io.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace orvel::buildgen {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  const std::string text = read_file(path);
  return {text.begin(), text.end()};
}

void write_file_if_changed(const std::filesystem::path& path, const std::string& content) {
  std::error_code ignored;
  // An error while checking existence is swallowed and treated as absence, so the file is simply
  // written.
  if (std::filesystem::exists(path, ignored)) {
    std::ifstream in(path, std::ios::binary);
    if (std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == content) return;
  }
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  write_file_if_changed(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace orvel::buildgen
