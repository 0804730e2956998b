#pragma once
// Unpacking a release: a gzip-compressed tar archive whose entries lie under
// one top-level folder, the application bundle.
#include <filesystem>

#include "common/result.h"
#include "updates/update_state.h"

namespace orvel::updates {

// Unpacks the archive that `archive_fd` reads (from its start) into `folder`,
// every entry with its first path component dropped (the entry that is only
// the top-level folder applies to `folder` itself). Files, folders and links
// keep their permission bits (never set-id bits).
//
// Fails, leaving what was unpacked so far for the caller to remove, on:
// entries that do not all lie under one top-level folder named "*.app", or
// whose top-level entry is no folder; a remaining path that is absolute or
// climbs with ".."; any kind of entry but file, folder and link; more entries
// or more bytes than `limits` allow; and anything libarchive cannot read, or
// writes only in part or with a warning (a full disk among them).
Result<void> unpack_release(int archive_fd, const std::filesystem::path& folder, const UpdateLimits& limits);

}  // namespace orvel::updates
