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
  explicit Opened(const char* soname) : soname_(soname), handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) error = std::string("the updater's library ") + soname + " cannot be opened: " + ::dlerror();
  }
  template <class Call>
  void find(Call& call, const char* name) {
    if (!handle_) return;
    call = reinterpret_cast<Call>(::dlsym(handle_, name));
    if (!call && error.empty()) error = std::string("the updater's library ") + soname_ + " has no " + name;
  }
  std::string error;

 private:
  const char* soname_;
  void* handle_;
};

#define ORVEL_FIND_CALL(name) library.find(loaded.calls.name, #name);

const Library<CurlCalls>& curl_library() {
  static const Library<CurlCalls> loaded_library = [] {
    Library<CurlCalls> loaded;
    Opened library(ORVEL_CURL_SONAME);
    ORVEL_CURL_CALLS(ORVEL_FIND_CALL)
    loaded.error = library.error;
    if (loaded.error.empty() && loaded.calls.curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      loaded.error = "the HTTPS library cannot start";
    }
    return loaded;
  }();
  return loaded_library;
}

const Library<SodiumCalls>& sodium_library() {
  static const Library<SodiumCalls> loaded_library = [] {
    Library<SodiumCalls> loaded;
    Opened library(ORVEL_SODIUM_SONAME);
    ORVEL_SODIUM_CALLS(ORVEL_FIND_CALL)
    loaded.error = library.error;
    if (loaded.error.empty() && loaded.calls.sodium_init() < 0) loaded.error = "the signature library cannot start";
    return loaded;
  }();
  return loaded_library;
}

const Library<ArchiveCalls>& archive_library() {
  static const Library<ArchiveCalls> loaded_library = [] {
    Library<ArchiveCalls> loaded;
    Opened library(ORVEL_ARCHIVE_SONAME);
    ORVEL_ARCHIVE_CALLS(ORVEL_FIND_CALL)
    loaded.error = library.error;
    return loaded;
  }();
  return loaded_library;
}

const Library<PlistCalls>& plist_library() {
  static const Library<PlistCalls> loaded_library = [] {
    Library<PlistCalls> loaded;
    Opened library(ORVEL_PLIST_SONAME);
    ORVEL_PLIST_CALLS(ORVEL_FIND_CALL)
    loaded.error = library.error;
    return loaded;
  }();
  return loaded_library;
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
