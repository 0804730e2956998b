/*
 * Picks the folder a named data file should be read from, first copying the file from the earlier
 * folder into the current one when the current one has nothing under that name; it returns the
 * earlier folder only when that copy fails.
 */
#include "platform/carry_over.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/create_folders.h"
#include "platform/file_replace.h"
#include "platform/paths.h"

namespace orvel::platform {
namespace {

// Nothing there, also when the folder above is missing or is not a folder.
bool nothing_at(const std::filesystem::path& path) {
  // lstat does not follow links, so a dangling link counts as something there, and so does any
  // failure other than a missing entry, such as EACCES.
  struct stat metadata {};
  return ::lstat(path.c_str(), &metadata) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream contents;
  contents << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return std::move(contents).str();
}

}  // namespace

std::optional<std::filesystem::path> carry_over_file(const std::optional<std::filesystem::path>& earlier,
                                                     const std::optional<std::filesystem::path>& folder,
                                                     std::string_view name) {
  // An entry already at the new path is never overwritten, whatever it is; missing or unreadable
  // earlier files leave the current folder in use.
  if (!earlier || !folder || !nothing_at(*folder / name)) return folder;
  auto contents = read_whole_file(*earlier / name);
  if (!contents) return folder;
  if (create_folders(*folder, 0777) && replace_file(*folder / name, *contents, 0666)) return folder;
  // The copy could not be written, so reads go on from the earlier file.
  return earlier;
}

std::optional<std::filesystem::path> data_folder_to_read(std::string_view identifier, std::string_view name) {
  return carry_over_file(earlier_data_folder(identifier), data_folder(identifier), name);
}

}  // namespace orvel::platform
