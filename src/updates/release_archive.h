#pragma once
// Unpacking a release: a gzip-compressed tar archive whose entries lie under
// one top-level folder, the application bundle.
#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace orvel::updates {

// Unpacks every entry with its first path component dropped into `folder`
// (an entry that is only the top-level folder applies to `folder` itself).
// Files, folders and links keep their permission bits (never set-id bits).
// Fails on an entry whose remaining path is absolute or climbs with "..", on
// any other kind of entry, and on anything libarchive cannot read or write;
// what was unpacked so far stays for the caller to remove.
Result<void> unpack_release(std::string_view archive, const std::filesystem::path& folder);

}  // namespace orvel::updates
