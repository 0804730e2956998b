#pragma once
// What the update dialogs say: titles and buttons in English, messages in
// English, a blank line, then Bengali.
#include <optional>
#include <string>
#include <string_view>

namespace orvel::updates {

inline constexpr std::string_view kCheckFailedTitle = "Couldn\u2019t check for updates";
inline constexpr std::string_view kUpToDateTitle = "You\u2019re up to date";
inline constexpr std::string_view kNewVersionTitle = "A new version is available";
inline constexpr std::string_view kNotInstalledTitle = "The update was not installed";

inline constexpr std::string_view kUpdateButton = "Update and Restart";
inline constexpr std::string_view kLaterButton = "Later";

std::string check_failed_message();
std::string up_to_date_message(std::string_view product, std::string_view version);
// `notes` is the notes part: empty, or a blank line followed by the release notes.
std::string new_version_message(std::string_view product, std::string_view offered, std::string_view current,
                                std::string_view notes);
std::string not_installed_message(std::string_view product, std::string_view current);

// The notes part of the new-version message: release notes that hold more
// than white space, unchanged, after a blank line; nothing otherwise.
std::string notes_part(const std::optional<std::string>& notes);

}  // namespace orvel::updates
