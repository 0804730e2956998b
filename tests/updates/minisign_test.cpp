// Release signatures: both minisign algorithms, the key id, the trusted
// comment and the version it names, and files signed by the minisign tool.
#include "updates/minisign.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/spawn.h"
#include "updates/release_builder.h"
#include "updates/release_signing.h"
#include "updates/temp_folder.h"

namespace orvel::updates {
namespace {

namespace fs = std::filesystem;
using testing::SigningKey;

// The length 27 keeps the embedded zero byte and the text after it. Built from the literal alone,
// the string would stop at the zero.
const std::string kRelease = std::string("release bytes \0 with a zero", 27);

// Verifies in memory and from a file (as a download is verified); both must agree.
Result<void> verify(const SigningKey& key, const std::string& signature, std::string_view version = "1.2.0",
                    bool require_signed_version = false, std::string_view file = kRelease) {
  const std::string pubkey = key.pubkey_text();
  const ReleaseCheck check{pubkey, signature, version, require_signed_version};
  // The in-memory check and the descriptor check run on the same input, so every test below
  // exercises both paths. The in-memory result is the one returned.
  auto in_memory = verify_release(file, check);
  testing::TempFolder folder;
  // Stored under the temporary folder and opened as a descriptor, the way a download is verified.
  // Being declared after folder, it is destroyed first.
  const testing::ArchiveFile stored(folder / "release", file);
  auto from_file = verify_release_file(stored.fd(), check);
  EXPECT_EQ(in_memory.ok(), from_file.ok());
  // Messages are compared only when both checks fail; a failure on one side alone is already
  // caught by the line above.
  if (!in_memory && !from_file) {
    EXPECT_EQ(in_memory.error().message, from_file.error().message);
  }
  return in_memory;
}

// Both the prehashed and the legacy algorithm must verify, for the release containing a zero byte
// and for an empty file.
TEST(Minisign, VerifiesPrehashedAndLegacySignatures) {
  const auto key = SigningKey::generate();
  for (const bool prehashed : {true, false}) {
    EXPECT_TRUE(verify(key, key.sign(kRelease, "timestamp:1700000000", prehashed)));
    EXPECT_TRUE(verify(key, key.sign("", "timestamp:1700000000", prehashed), "1.2.0", false, ""));
  }
}

// Three forgeries must each fail: a byte appended to the file, a signature over other bytes, and a
// trusted comment swapped in after signing. The last fails because minisign's global signature
// covers the trusted comment.
TEST(Minisign, RefusesChangedFilesChangedCommentsAndOtherKeys) {
  const auto key = SigningKey::generate();
  const std::string good = key.sign(kRelease, "timestamp:1700000000");

  EXPECT_FALSE(verify(key, good, "1.2.0", false, kRelease + "x"));
  EXPECT_FALSE(verify(key, key.sign(kRelease + "x", "timestamp:1700000000", false)));
  EXPECT_FALSE(verify(key, testing::with_trusted_comment(good, "timestamp:1700000000\tversion:1.2.0")));

  // The same key pair under another key id is refused before any signature is checked.
  auto other_id = verify(key, key.with_key_id({1, 2, 3, 4, 5, 6, 7, 8}).sign(kRelease, "c"));
  // ASSERT rather than EXPECT, because error() is read on the next line and exists only on
  // failure.
  ASSERT_FALSE(other_id);
  EXPECT_NE(other_id.error().message.find("another key"), std::string::npos);
  // Another key pair that claims this key's id fails the signature itself.
  EXPECT_FALSE(verify(key, SigningKey::generate().with_key_id(key.key_id()).sign(kRelease, "c")));
}

TEST(Minisign, RefusesMalformedKeysAndSignatures) {
  const auto key = SigningKey::generate();
  const std::string good = key.sign(kRelease, "c");
  const std::string file = testing::unbase64(good);
  // Replaces the 18-character "\ntrusted comment: " with "\ncomment: " and leaves the rest of the
  // signature file as it was before re-encoding.
  const std::string without_trusted_prefix = [&] {
    std::string changed = file;
    changed.replace(changed.find("\ntrusted comment: "), 18, "\ncomment: ");
    return testing::base64(changed);
  }();
  for (const std::string& signature : {std::string("not base64!"), testing::base64("one line\n"),
                                       testing::base64("untrusted\nAAAA\ntrusted comment: c\nAAAA\n"),
                                       without_trusted_prefix}) {
    EXPECT_FALSE(verify(key, signature)) << testing::unbase64(signature);
  }
  // Calls verify_release directly, because verify() always builds the public key from a
  // SigningKey. Here a malformed public key text and an empty one must both be refused.
  EXPECT_FALSE(verify_release(kRelease, {testing::base64("untrusted comment\nRWQ=\n"), good, "1.2.0", false}));
  EXPECT_FALSE(verify_release(kRelease, {"", good, "1.2.0", false}));
}

// The first version field of the tab-separated trusted comment must name the release. A leading v
// is dropped on either side, build metadata counts, and texts that are not versions compare as
// plain text. A comment without a version passes unless require_signed_version is set.
TEST(Minisign, TheTrustedCommentsVersionMustMatchTheRelease) {
  const auto key = SigningKey::generate();
  struct Case {
    const char* comment;
    const char* release;
    bool require_signed_version;
    bool verifies;
  };
  const Case cases[] = {
      {"timestamp:1700000000\tversion:1.2.0", "1.2.0", false, true},
      {"timestamp:1700000000\tversion:1.2.0", "1.2.1", false, false},
      {"version:v1.2.0\tfile:Orvel.app.tar.gz", "1.2.0", false, true},  // leading "v" on either side
      {"version:1.2.0+7", "1.2.0+7", false, true},
      {"version:1.2.0+7", "1.2.0+8", false, false},  // build metadata counts here
      {"version:1.2.0\tversion:9.9.9", "1.2.0", false, true},  // the first field decides
      {"version:nightly", "nightly", false, true},  // not versions: compared as text
      {"timestamp:1700000000", "1.2.0", false, true},
      {"timestamp:1700000000", "1.2.0", true, false},
      {"timestamp:1700000000 version:1.2.1", "1.2.0", false, true},  // fields are split at tabs only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.comment) + " / " + c.release);
    EXPECT_EQ(verify(key, key.sign(kRelease, c.comment), c.release, c.require_signed_version).ok(), c.verifies);
  }
}

// The release file is cut short while a signature over the whole file is
// checked: the check fails or passes on what it read, and the process lives.
TEST(Minisign, AReleaseCutShortDuringTheWholeFileCheckDoesNotKillTheProcess) {
  const auto key = SigningKey::generate();
  // 64u << 20 is 64 MiB, large enough that the whole-file check is still reading when the cutter
  // strikes a few milliseconds in.
  constexpr std::size_t kSize = 64u << 20;
  const std::string pubkey = key.pubkey_text();
  // A legacy signature, so the check reads the whole file. ftruncate recreates the signed run of
  // zeros without writing it.
  const std::string signature = key.sign(std::string(kSize, '\0'), "timestamp:1700000000", false);
  testing::TempFolder folder;
  const fs::path release = folder / "release.tar.gz";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    {
      const int fd = ::open(release.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kSize)), 0);  // a run of zeros, as signed
      ::close(fd);
    }
    // The check runs in a forked child, so a signal raised while reading the shrinking file ends
    // only the child, and the parent reports it through WIFEXITED.
    const pid_t child = ::fork();
    if (child == 0) {
      const int fd = ::open(release.c_str(), O_RDONLY | O_CLOEXEC);
      std::thread cutter([&] {
        // Each round cuts later, after 1, 3 and then 5 ms, so the cut meets different points of
        // the read; the file is cut to 4096 bytes.
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + round * 2));
        (void)!::truncate(release.c_str(), 4096);
      });
      const bool verified = verify_release_file(fd, {pubkey, signature, "1.2.0", false}).ok();
      cutter.join();
      // _Exit skips the exit handlers and static destructors inherited from the test process. The
      // exit code itself goes unchecked, since either result is allowed.
      std::_Exit(verified ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  }
}

// Signs with the minisign tool itself: -W makes a key without a password, -t sets the trusted
// comment, and -l makes a legacy signature. The key and signature files are base64-encoded whole,
// as verify_release takes them.
TEST(Minisign, VerifiesWhatTheMinisignToolSigns) {
  testing::TempFolder folder;
  const auto run = [&](std::vector<std::string> argv) {
    argv.insert(argv.begin(), "/usr/bin/minisign");
    auto status = platform::run_silently(argv);
    return status && *status == 0;
  };
  if (!std::filesystem::exists("/usr/bin/minisign")) GTEST_SKIP() << "minisign is not installed";
  const auto pub = (folder / "key.pub").string();
  const auto sec = (folder / "key.sec").string();
  const auto release = (folder / "Orvel.app.tar.gz").string();
  testing::write_file(release, kRelease);
  ASSERT_TRUE(run({"-G", "-W", "-p", pub, "-s", sec}));
  const std::string pubkey = testing::base64(testing::read_file(pub));

  ASSERT_TRUE(run({"-S", "-s", sec, "-m", release, "-t", "timestamp:1700000000\tversion:1.2.0"}));
  const std::string prehashed = testing::base64(testing::read_file(release + ".minisig"));
  // The tool signs prehashed by default, and "v1.2.0" still matches the signed "version:1.2.0".
  EXPECT_TRUE(verify_release(kRelease, {pubkey, prehashed, "v1.2.0", false}));
  EXPECT_FALSE(verify_release(kRelease, {pubkey, prehashed, "1.2.1", false}));
  EXPECT_FALSE(verify_release(kRelease + "!", {pubkey, prehashed, "1.2.0", false}));

  ASSERT_TRUE(run({"-S", "-l", "-s", sec, "-m", release, "-t", "legacy"}));
  EXPECT_TRUE(verify_release(kRelease, {pubkey, testing::base64(testing::read_file(release + ".minisig")), "1.2.0",
                                        false}));
}

}  // namespace
}  // namespace orvel::updates
