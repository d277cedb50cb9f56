// Writes a demo agency root: the host's settings and the folders a host finds.
#include "host/demo.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace ktrx::host {
namespace fs = std::filesystem;

namespace {

// Creates the parent folders first, because opening an ofstream does not create them; an existing
// file is replaced whole.
void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace

void WriteAgencyRoot(const std::string& root, const DemoOptions& options) {
  fs::path r = fs::absolute(root);
  fs::create_directories(r);
  std::string codes;
  // The separator goes in front of each code except the first, so the default codes give
  // "56,67,99" and an empty list gives an empty value.
  for (const std::string& c : options.subApps) codes += (codes.empty() ? "" : ",") + c;
  std::string ini = "[Host]\nUser=" + options.user + "\nUserName=" + options.userName +
                    "\nCurrentSubApp=" + (options.subApps.empty() ? std::string() : options.subApps.front()) +
                    "\nPort=" + std::to_string(options.port) + "\n\n[Log]\nEnabled=1\nDebug=0\n\n[SubApps]\nCodes=" +
                    codes + "\n";
  // Path is written relative to the root and has to match the folder created below it: code 56
  // gives "SubApps/56" in both places.
  for (const std::string& c : options.subApps) {
    ini += "\n[SubApp." + c + "]\nName=" + c + "\nPath=SubApps/" + c + "\nProductCode=" + c + "\n";
    fs::create_directories(r / "SubApps" / c);
    fs::create_directories(r / "Users" / options.user / c);
  }
  WriteText(r / "host.ini", ini);
  fs::create_directories(r / "Configs");
  fs::create_directories(r / "Logs");
}

}  // namespace ktrx::host
