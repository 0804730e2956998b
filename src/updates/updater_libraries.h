#pragma once
// The updater's libraries (libcurl, libsodium, libarchive, libplist) are
// opened when the updater first needs one, not when the program starts: the
// first window uses none of them, and with what they bring along (TLS, LDAP,
// SSH, more compression) they made up most of the libraries the program
// loaded before its window existed.
//
// Each library's calls sit in a table filled on first use, from any thread,
// and never changed afterwards. A function that uses a table asks for it with
// `need_*` first and fails with its error when the library cannot be opened.
#define CURL_DISABLE_TYPECHECK 1
#include <archive.h>
#include <archive_entry.h>
#include <curl/curl.h>
#include <plist/plist.h>
#include <sodium.h>

#include "common/result.h"

namespace orvel::updates {

#define ORVEL_CURL_CALLS(X)                                                                                       \
  X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt) X(curl_easy_perform)           \
  X(curl_easy_getinfo) X(curl_easy_strerror) X(curl_slist_append) X(curl_slist_free_all)
#define ORVEL_SODIUM_CALLS(X)                                                                                     \
  X(sodium_init) X(sodium_base642bin) X(sodium_bin2hex) X(randombytes_buf) X(crypto_sign_verify_detached)       \
  X(crypto_generichash) X(crypto_generichash_init) X(crypto_generichash_update) X(crypto_generichash_final)
#define ORVEL_ARCHIVE_CALLS(X)                                                                                    \
  X(archive_read_new) X(archive_read_free) X(archive_read_support_filter_gzip)                                  \
  X(archive_read_support_format_tar) X(archive_read_open_fd) X(archive_read_next_header)                        \
  X(archive_read_data_block) X(archive_error_string) X(archive_filter_code) X(archive_filter_count)             \
  X(archive_entry_filetype) X(archive_entry_hardlink) X(archive_entry_mtime) X(archive_entry_mtime_is_set)      \
  X(archive_entry_mtime_nsec) X(archive_entry_pathname) X(archive_entry_perm) X(archive_entry_size)             \
  X(archive_entry_symlink)
#define ORVEL_PLIST_CALLS(X)                                                                                      \
  X(plist_from_memory) X(plist_free) X(plist_get_node_type) X(plist_dict_get_item) X(plist_get_string_val)

#define ORVEL_LIBRARY_CALL(name) decltype(&::name) name = nullptr;
struct CurlCalls {
  ORVEL_CURL_CALLS(ORVEL_LIBRARY_CALL)
};
struct SodiumCalls {
  ORVEL_SODIUM_CALLS(ORVEL_LIBRARY_CALL)
};
struct ArchiveCalls {
  ORVEL_ARCHIVE_CALLS(ORVEL_LIBRARY_CALL)
};
struct PlistCalls {
  ORVEL_PLIST_CALLS(ORVEL_LIBRARY_CALL)
};
#undef ORVEL_LIBRARY_CALL

// Opens the library (libcurl also initialised, libsodium also started) the
// first time; the same answer every later time.
Result<void> need_curl();
Result<void> need_sodium();
Result<void> need_archive();
Result<void> need_plist();

// The calls, valid once `need_*` succeeded.
const CurlCalls& curl_calls();
const SodiumCalls& sodium_calls();
const ArchiveCalls& archive_calls();
const PlistCalls& plist_calls();

}  // namespace orvel::updates
