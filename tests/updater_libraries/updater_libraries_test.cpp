// The updater's libraries in a program that, like the edition executables,
// does not link them: none is loaded until the updater needs it, and then each
// opens, starts and does its work (this test binary links the shell's code
// and nothing of the updater's libraries).
#include "updates/updater_libraries.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "updates/https_client.h"
#include "updates/minisign.h"
#include "updates/release_archive.h"

namespace orvel::updates {
namespace {

bool loaded(const char* soname) {
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
  if (handle) ::dlclose(handle);
  return handle != nullptr;
}

TEST(UpdaterLibraries, NoneIsLoadedBeforeTheUpdaterNeedsItThenEachWorks) {
  for (const char* soname : {ORVEL_CURL_SONAME, ORVEL_SODIUM_SONAME, ORVEL_ARCHIVE_SONAME, ORVEL_PLIST_SONAME}) {
    EXPECT_FALSE(loaded(soname)) << soname;
  }

  // libcurl: a request that cannot connect fails as a request, not as a library.
  HttpsOptions options;
  options.user_agent = kUpdaterUserAgent;
  auto answer = https_get("https://127.0.0.1:1/", "*/*", options, TransferLimits{1024, std::chrono::seconds(5)});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message.find("library"), std::string::npos) << answer.error().message;
  EXPECT_TRUE(loaded(ORVEL_CURL_SONAME));

  // libsodium: a signature check reaches the signature itself.
  auto checked = verify_release("release", ReleaseCheck{"bm90IGEga2V5", "bm90IGEgc2lnbmF0dXJl", "1.0.1", false});
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message.find("library"), std::string::npos) << checked.error().message;
  EXPECT_TRUE(loaded(ORVEL_SODIUM_SONAME));

  // libarchive: a file that is no archive is refused by the reader.
  char name[] = "/tmp/orvel-not-an-archive-XXXXXX";
  int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "plain text", 10), 10);
  const auto folder = std::filesystem::path(name).concat(".unpacked");
  std::filesystem::create_directory(folder);
  auto unpacked = unpack_release(fd, folder, UpdateLimits{});
  ::close(fd);
  std::filesystem::remove(name);
  std::filesystem::remove_all(folder);
  ASSERT_FALSE(unpacked);
  EXPECT_EQ(unpacked.error().message.find("library"), std::string::npos) << unpacked.error().message;
  EXPECT_TRUE(loaded(ORVEL_ARCHIVE_SONAME));

  // libplist: opened and every call found.
  EXPECT_TRUE(need_plist());
  EXPECT_TRUE(loaded(ORVEL_PLIST_SONAME));
}

}  // namespace
}  // namespace orvel::updates
