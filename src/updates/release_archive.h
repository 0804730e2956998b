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
// keep their permission bits, but never set-id or sticky bits, and never
// write permission for the group or others.
//
// No one else can reach into `folder` while it unpacks: it stays 0700 and
// every entry is made relative to its open handle without following a link;
// the stored modes of folders are applied once the last entry was read,
// each after everything below it and `folder` itself last.
//
// Fails, leaving what was unpacked so far for the caller to remove, on: an
// archive that is not a tar under exactly one layer of gzip; entries that do
// not all lie under one top-level folder named "*.app", or whose top-level
// entry is no folder; a remaining path that is absolute or climbs with "..",
// or that leads through a link or a file; any kind of entry but file, folder
// and link; a file whose data (a sparse file's map) reach past the size it
// declares; more entries (every header counts, whatever it names, and so
// does every folder a path makes on the way to its entry), more bytes
// (what files declare, or what they write where that is more) or more time
// (the modes included) than `limits` allow; and any read or write that fails
// (a full disk among them).
Result<void> unpack_release(int archive_fd, const std::filesystem::path& folder, const UpdateLimits& limits);

}  // namespace orvel::updates
