// orvel_buildgen: the build-time generators of Orvel Desktop. It runs on the
// build machine before the shell is compiled, so it is never sanitized.
//
//   orvel_buildgen page-assets <out.cpp> <page-folder> <script> <file>...
//   orvel_buildgen context <out.cpp> <edition.json> <project-version>
//   orvel_buildgen window-icon <out.cpp>
//   orvel_buildgen mark <logo.png> <icons-folder>...  (re)draw the committed images
//   orvel_buildgen check-mark <file>...             compare committed images with the drawing
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "edition_context.h"
#include "mark_files.h"
#include "page_assets.h"

namespace {

int usage() {
  std::fputs("usage: orvel_buildgen page-assets|context|window-icon|mark|check-mark ...\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orvel::buildgen;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  try {
    const std::string& command = args[0];
    if (command == "page-assets" && args.size() >= 5) {
      write_page_assets(args[1], args[2], args[3], std::vector<std::string>(args.begin() + 4, args.end()));
    } else if (command == "context" && args.size() == 4) {
      write_edition_context(args[1], args[2], args[3]);
    } else if (command == "window-icon" && args.size() == 2) {
      write_window_icon_source(args[1]);
    } else if (command == "mark" && args.size() >= 3) {
      write_mark_images(args[1], std::vector<std::filesystem::path>(args.begin() + 2, args.end()));
    } else if (command == "check-mark" && args.size() >= 2) {
      return check_mark_images(std::vector<std::string>(args.begin() + 1, args.end())) ? 0 : 1;
    } else {
      return usage();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvel_buildgen %s: %s\n", args[0].c_str(), e.what());
    return 1;
  }
  return 0;
}
