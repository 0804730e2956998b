#include "downloads/download_result.h"

#include <future>
#include <system_error>

#include "downloads/file_name.h"

namespace orvel::downloads {

namespace {

constexpr std::string_view kUnknownFileName = "The file";

std::string quoted(std::string_view name) { return "\u201C" + std::string(name) + "\u201D"; }

std::string in_two_languages(const std::string& english, std::string_view bengali) {
  return english + "\n\n" + std::string(bengali);
}

}  // namespace

std::string display_name(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::string(kUnknownFileName);
  return final_component_text(*path).value_or(std::string(kUnknownFileName));
}

platform::MessageDialog download_result_dialog(bool succeeded, std::string_view name, std::string parent_label) {
  platform::MessageDialog dialog;
  dialog.parent_label = std::move(parent_label);
  if (succeeded) {
    dialog.level = platform::DialogLevel::Info;
    dialog.title = "Download complete";
    dialog.message = in_two_languages(quoted(name) + " was saved to your Downloads folder.",
                                      "ফাইলটি আপনার ডাউনলোড ফোল্ডারে সংরক্ষণ করা হয়েছে।");
    dialog.buttons = std::pair<std::string, std::string>{"OK", std::string(kRevealLabel)};
  } else {
    dialog.level = platform::DialogLevel::Warning;
    dialog.title = "Download didn\u2019t finish";
    dialog.message = in_two_languages(quoted(name) + " could not be saved. Please try again.",
                                      "ডাউনলোড সম্পূর্ণ হয়নি। অনুগ্রহ করে আবার চেষ্টা করুন।");
  }
  return dialog;
}

void spawn_download_result(platform::App& app, DownloadResult result) {
  // The task waits for as long as the user leaves the sheet open, so it runs on
  // the pool meant for long waits and never holds a worker the other tasks need.
  // Dropping the returned future does not wait for the task.
  (void)app.runtime().spawn_blocking([&app, result = std::move(result)] { show_download_result(app, result); });
}

void show_download_result(platform::App& app, const DownloadResult& result) {
  platform::DialogAnswer answer;
  try {
    answer = app.show_dialog(result.dialog).get();
  } catch (const std::future_error&) {
    return;  // the dialog layer went away without an answer: nothing was asked for
  }
  if (!result.succeeded || !result.path) return;
  if (answer.kind != platform::DialogAnswer::Kind::Button || answer.label != result.reveal_label) return;

  std::error_code error;
  auto canonical = std::filesystem::canonical(*result.path, error);
  if (error) return;  // moved or deleted meanwhile
  app.post([&app, canonical = std::move(canonical)] { (void)app.backend().reveal_in_file_manager(canonical); });
}

}  // namespace orvel::downloads
