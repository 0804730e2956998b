#pragma once
#include <filesystem>

#include "platform/backend.h"

namespace orvel::downloads {

// The user's download folder as the platform reports it, else "Downloads" in the
// home folder, else the working directory ".".
std::filesystem::path download_folder(const platform::Backend& backend);

// download_folder, created with its missing parents. A failure to create it is
// not reported here: the download then fails and its result says so.
std::filesystem::path prepare_download_folder(const platform::Backend& backend);

}  // namespace orvel::downloads
