/*
 * Picks the download folder, falling back from the platform's answer to Downloads in the home
 * folder and then to ".", and creates it before use.
 */
#include "downloads/download_folder.h"

#include <system_error>

#include "files/paths.h"

namespace orvel::downloads {

std::filesystem::path download_folder(const platform::Backend& backend) {
  if (auto folder = backend.downloads_folder()) return *folder;
  if (auto home = files::home_folder()) return *home / "Downloads";
  return ".";
}

std::filesystem::path prepare_download_folder(const platform::Backend& backend) {
  auto folder = download_folder(backend);
  // The error-code overload keeps a failure from throwing; the path is returned either way.
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

}  // namespace orvel::downloads
