/*
 * Validates an update feed's JSON manifest and picks the download for this platform. read_manifest
 * accepts an object with named members, where "name" stands in for a missing "version". It also
 * accepts a list of exactly six values in the fixed order version, notes, pub_date, platforms,
 * url, signature. Both forms go through read_values, where null means absent. The manifest must
 * offer a platforms map or a top-level url and signature, and choose_download relies on that rule
 * when it falls back to the top-level pair.
 */
#include "updates/manifest.h"

#include "updates/release_version.h"
#include "updates/rfc3339.h"
#include "url/url.h"

namespace orvel::updates {
namespace {

using nlohmann::json;

const json* member(const json& object, const char* key) {
  auto found = object.find(key);
  // A JSON null counts as a missing key, so {"notes": null} reads as no notes.
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

Result<std::optional<std::string>> optional_text(const json* value, const char* key) {
  if (!value) return std::optional<std::string>{};
  // A value that is present but not a string, such as a number, rejects the whole manifest.
  if (!value->is_string()) return fail(std::string("the manifest's ") + key + " is not a text");
  return std::optional<std::string>(value->get<std::string>());
}

Result<std::string> download_url(const json& value, const std::string& where) {
  if (!value.is_string()) return fail("the manifest's url" + where + " is not a text");
  auto parsed = url::Url::parse(value.get_ref<const std::string&>());
  if (!parsed) return fail("the manifest's url" + where + " is not a URL");
  // Returns the URL as the parser writes it back, not the text as given.
  return parsed->href();
}

Result<ReleaseDownload> platform_entry(const std::string& key, const json& value) {
  // Names the platform key in errors, e.g. "the manifest's entry for linux-x86_64 has no url".
  const std::string where = " for " + key;
  if (!value.is_object()) return fail("the manifest's entry" + where + " is not an object");
  const json* url = member(value, "url");
  const json* signature = member(value, "signature");
  if (!url) return fail("the manifest's entry" + where + " has no url");
  // A signature that is present but not a string counts as missing.
  if (!signature || !signature->is_string()) return fail("the manifest's entry" + where + " has no signature text");
  auto parsed = download_url(*url, where);
  if (!parsed) return Unexpected<Error>{parsed.error()};
  return ReleaseDownload{std::move(*parsed), signature->get<std::string>()};
}

// The six values, wherever they came from; null stands for absent.
Result<Manifest> read_values(const json* version, const json* notes, const json* pub_date, const json* platforms,
                             const json* url, const json* signature) {
  Manifest manifest;
  if (!version) return fail("the manifest has no version");
  if (!version->is_string()) return fail("the manifest's version is not a text");
  auto parsed = parse_release_version(version->get_ref<const std::string&>());
  if (!parsed) return Unexpected<Error>{parsed.error()};
  manifest.version = std::move(*parsed);

  auto notes_text = optional_text(notes, "notes");
  if (!notes_text) return Unexpected<Error>{notes_text.error()};
  manifest.notes = std::move(*notes_text);

  auto date = optional_text(pub_date, "pub_date");
  if (!date) return Unexpected<Error>{date.error()};
  // A missing date is allowed, but any date given must pass is_rfc3339_date_time.
  if (*date && !is_rfc3339_date_time(**date)) return fail("the manifest's pub_date is not an RFC 3339 date-time");
  manifest.pub_date = std::move(*date);

  if (platforms) {
    if (!platforms->is_object()) return fail("the manifest's platforms are not an object");
    std::map<std::string, ReleaseDownload> entries;
    // One bad platform entry rejects the whole manifest, not just that entry.
    for (const auto& [key, entry] : platforms->items()) {
      auto read = platform_entry(key, entry);
      if (!read) return Unexpected<Error>{read.error()};
      entries.emplace(key, std::move(*read));
    }
    manifest.platforms = std::move(entries);
  }
  // A top-level url is validated whenever present, even when platforms make it unused.
  if (url) {
    auto read = download_url(*url, "");
    if (!read) return Unexpected<Error>{read.error()};
    manifest.url = std::move(*read);
  }
  auto signature_text = optional_text(signature, "signature");
  if (!signature_text) return Unexpected<Error>{signature_text.error()};
  manifest.signature = std::move(*signature_text);

  // With platforms present, url and signature may be absent; without platforms both are required,
  // and choose_download depends on this.
  if (!manifest.platforms && (!manifest.url || !manifest.signature)) {
    return fail("the manifest has neither platforms nor a url and signature");
  }
  return manifest;
}

const json* element(const json& array, std::size_t index) {
  // The index stays in range because read_manifest has checked that the list holds six values.
  return array[index].is_null() ? nullptr : &array[index];
}

}  // namespace

Result<Manifest> read_manifest(const json& value) {
  if (value.is_array()) {
    // A five-value list, for example, fails here instead of being read with nulls.
    if (value.size() != 6) return fail("a manifest written as a list holds exactly six values");
    return read_values(element(value, 0), element(value, 1), element(value, 2), element(value, 3), element(value, 4),
                       element(value, 5));
  }
  if (!value.is_object()) return fail("the manifest is neither an object nor a list");
  const json* version = member(value, "version");
  // "name" is read only when "version" is absent or null.
  if (!version) version = member(value, "name");
  return read_values(version, member(value, "notes"), member(value, "pub_date"), member(value, "platforms"),
                     member(value, "url"), member(value, "signature"));
}

Result<ReleaseDownload> choose_download(const Manifest& manifest, std::span<const std::string_view> keys) {
  if (manifest.platforms) {
    // Keys are tried in the caller's order, and the first one present wins.
    for (std::string_view key : keys) {
      if (auto found = manifest.platforms->find(std::string(key)); found != manifest.platforms->end()) {
        return found->second;
      }
    }
    // With a platforms map, the top-level url is never used as a fallback.
    return fail("the update feed offers no release for this platform");
  }
  // Reached only without platforms, where read_values required both url and signature.
  return ReleaseDownload{*manifest.url, *manifest.signature};
}

}  // namespace orvel::updates
