/*
 * Decides which folder to read a data file from. The first time the file is missing from the
 * current folder, it is copied there from the earlier folder; data_folder_to_read supplies the two
 * folders from paths.
 */
#include "files/carry_over.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "files/create_folders.h"
#include "files/file_replace.h"
#include "files/paths.h"
#include "files/small_file.h"

namespace orvel::files {
namespace {

// Nothing there, also when the folder above is missing or is not a folder.
bool nothing_at(const std::filesystem::path& path) {
  struct stat metadata {};
  // Any other failure, such as no permission to search the folder, counts as something there, so
  // nothing is copied over it.
  return ::lstat(path.c_str(), &metadata) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

std::optional<std::filesystem::path> carry_over_file(const std::optional<std::filesystem::path>& earlier,
                                                     const std::optional<std::filesystem::path>& folder,
                                                     std::string_view name) {
  if (!earlier || !folder || !nothing_at(*folder / name)) return folder;
  auto contents = read_small_file(*earlier / name);
  if (!contents) return folder;
  if (create_folders(*folder, 0777) && replace_file(*folder / name, *contents, 0666)) return folder;
  return earlier;
}

std::optional<std::filesystem::path> data_folder_to_read(std::string_view identifier, std::string_view name) {
  return carry_over_file(earlier_data_folder(identifier), data_folder(identifier), name);
}

}  // namespace orvel::files
