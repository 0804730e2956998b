/*
 * Opens each updater library on first demand with dlopen, fills its call table with dlsym, and
 * runs its start-up. The result is kept in a function-local static, so the first caller from any
 * thread does the work and every later caller sees the same table and error. need_* turns a stored
 * error into a failure. The *_calls functions hand out the table itself, whose entries can be null
 * when loading failed.
 */
#include "updates/updater_libraries.h"

#include <dlfcn.h>

#include <string>

namespace orvel::updates {
namespace {

template <class Calls>
struct Library {
  Calls calls;
  std::string error;  // empty once every call was found
};

// The handle is never closed: the calls stay valid for the rest of the process.
class Opened {
 public:
  // RTLD_NOW resolves the library's symbols when it is opened, so an unresolvable dependency fails
  // here. RTLD_LOCAL keeps its symbols out of the global namespace.
  explicit Opened(const char* soname) : soname_(soname), handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) error = std::string("the updater's library ") + soname + " cannot be opened: " + ::dlerror();
  }
  template <class Call>
  void find(Call& call, const char* name) {
    if (!handle_) return;
    call = reinterpret_cast<Call>(::dlsym(handle_, name));
    // Only the first missing name is recorded. Calls that are found are still stored, and a failed
    // open skips every lookup because its error is already set.
    if (!call && error.empty()) error = std::string("the updater's library ") + soname_ + " has no " + name;
  }
  std::string error;

 private:
  const char* soname_;
  void* handle_;
};

// Opens `soname`, finds every call `find_all` names, then lets `start` run
// the library's own start-up; any failure is kept as the library's error.
template <class Calls, class FindAll, class Start>
Library<Calls> load(const char* soname, FindAll find_all, Start start) {
  Library<Calls> loaded;
  Opened library(soname);
  find_all(library, loaded.calls);
  loaded.error = library.error;
  // Start-up runs only when every call was found, since it calls through the table.
  if (loaded.error.empty()) loaded.error = start(loaded.calls);
  return loaded;
}

// Expands to one find per name in an ORVEL_*_CALLS list, using the enclosing lambda's own
// `library` and `calls` parameters.
#define ORVEL_FIND_CALL(name) library.find(calls.name, #name);

constexpr auto nothing_to_start = [](const auto&) { return std::string(); };

const Library<CurlCalls>& curl_library() {
  // A failed load is cached like a successful one: every later need_curl returns the same error
  // without trying to open the library again.
  static const auto loaded = load<CurlCalls>(
      ORVEL_CURL_SONAME, [](Opened& library, CurlCalls& calls) { ORVEL_CURL_CALLS(ORVEL_FIND_CALL) },
      [](const CurlCalls& calls) -> std::string {
        // An empty string means success. Any result other than CURLE_OK becomes the library's
        // error.
        return calls.curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK ? "" : "the HTTPS library cannot start";
      });
  return loaded;
}

const Library<SodiumCalls>& sodium_library() {
  static const auto loaded = load<SodiumCalls>(
      ORVEL_SODIUM_SONAME, [](Opened& library, SodiumCalls& calls) { ORVEL_SODIUM_CALLS(ORVEL_FIND_CALL) },
      [](const SodiumCalls& calls) -> std::string {
        // sodium_init reports failure with a negative value, so both 0 and 1 (already initialised)
        // pass.
        return calls.sodium_init() < 0 ? "the signature library cannot start" : "";
      });
  return loaded;
}

const Library<ArchiveCalls>& archive_library() {
  static const auto loaded = load<ArchiveCalls>(
      ORVEL_ARCHIVE_SONAME, [](Opened& library, ArchiveCalls& calls) { ORVEL_ARCHIVE_CALLS(ORVEL_FIND_CALL) },
      nothing_to_start);
  return loaded;
}

const Library<PlistCalls>& plist_library() {
  static const auto loaded = load<PlistCalls>(
      ORVEL_PLIST_SONAME, [](Opened& library, PlistCalls& calls) { ORVEL_PLIST_CALLS(ORVEL_FIND_CALL) },
      nothing_to_start);
  return loaded;
}

#undef ORVEL_FIND_CALL

template <class Calls>
Result<void> ready(const Library<Calls>& library) {
  if (!library.error.empty()) return fail(library.error);
  return {};
}

}  // namespace

Result<void> need_curl() { return ready(curl_library()); }
Result<void> need_sodium() { return ready(sodium_library()); }
Result<void> need_archive() { return ready(archive_library()); }
Result<void> need_plist() { return ready(plist_library()); }

const CurlCalls& curl_calls() { return curl_library().calls; }
const SodiumCalls& sodium_calls() { return sodium_library().calls; }
const ArchiveCalls& archive_calls() { return archive_library().calls; }
const PlistCalls& plist_calls() { return plist_library().calls; }

}  // namespace orvel::updates
