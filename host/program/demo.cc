// Writes a demo agency root: the host's settings and the folders a host finds.
#include "host/program/demo.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include <filesystem>
#include <fstream>
#include <random>

namespace ktrx::host {
namespace fs = std::filesystem;

namespace {

// Creates missing parent folders and replaces an existing file, so writing a root again leaves no
// old text behind.
void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

struct Step {
  int order;
  std::string name;
  DemoStep run;
};

// Guards the list of steps, both when a step is added and when WriteAgencyRoot copies it.
std::mutex g_steps_mu;
// The list is created on first use and never destroyed, so registrations made during static
// initialisation do not depend on the order of the source files.
std::vector<Step>& Steps() {
  static std::vector<Step>* steps = new std::vector<Step>;
  return *steps;
}

}  // namespace

void RegisterDemoStep(int order, const std::string& name, DemoStep step) {
  std::lock_guard lock(g_steps_mu);
  Steps().push_back(Step{order, name, std::move(step)});
}

std::string AppFilesDir() {
  if (const char* env = std::getenv("KTRX_APPFILES")) return env;
  Dl_info info{};
  // dladdr names the binary that holds this function. For /b/lib/libx.so the folder tried first is
  // /b/appfiles; if that does not exist, the path configured at build time is taken from /b/lib.
  if (dladdr(reinterpret_cast<void*>(&AppFilesDir), &info) != 0 && info.dli_fname) {
    // In the build tree the files sit beside lib/; installed, under the data folder.
    fs::path lib = fs::path(info.dli_fname).parent_path();
    std::error_code ec;
    if (fs::is_directory(lib.parent_path() / "appfiles", ec)) return (lib.parent_path() / "appfiles").string();
    return (lib / KTRX_APPFILES_FROM_LIBDIR).lexically_normal().string();
  }
  return "appfiles";
}

void WriteAgencyRoot(const std::string& root, const DemoOptions& options) {
  // Files 0600 in folders 0700, as the host keeps the root once it runs.
  ::umask(077);
  // Made absolute once, so the steps get a root that does not depend on the working folder.
  fs::path r = fs::absolute(root);
  fs::create_directories(r);
  std::string codes;
  // Joins the codes with commas and no leading one: 56, 67 and 99 give "56,67,99".
  for (const std::string& c : options.subApps) codes += (codes.empty() ? "" : ",") + c;
  std::string ini = "[Host]\nUser=" + options.user + "\nUserName=" + options.userName +
                    "\nCurrentSubApp=" + (options.subApps.empty() ? std::string() : options.subApps.front()) +
                    "\nPort=" + std::to_string(options.port) + "\n\n[Log]\nEnabled=1\nDebug=0\n\n[SubApps]\nCodes=" +
                    codes + "\n";
  for (const std::string& c : options.subApps) {
    ini += "\n[SubApp." + c + "]\nName=" + c + "\nPath=SubApps/" + c + "\nProductCode=" + c + "\n";
    fs::create_directories(r / "SubApps" / c);
    fs::create_directories(r / "Users" / options.user / c);
  }
  WriteText(r / "host.ini", ini);
  fs::create_directories(r / "Configs");
  fs::create_directories(r / "Logs");
  std::error_code ec;
  if (fs::is_directory(AppFilesDir())) {
    // Runs after host.ini and the folders are written; a product file of the same name replaces
    // what is already in the root.
    fs::copy(AppFilesDir(), r, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    // A copy keeps the installed files' modes: in the root they are private too.
    for (auto it = fs::recursive_directory_iterator(r, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (!it->is_symlink())
        fs::permissions(it->path(), fs::perms::group_all | fs::perms::others_all, fs::perm_options::remove, ec);
  }

  std::vector<Step> steps;
  {
    // The steps are copied under the lock and run after its release, so a step may itself call
    // RegisterDemoStep without a deadlock; what it adds is not run in this pass.
    std::lock_guard lock(g_steps_mu);
    steps = Steps();
  }
  // The stable sort keeps the order of registration among equal numbers: 20, 10, 10 runs both tens
  // as registered, then 20.
  std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.order < b.order; });
  for (const Step& s : steps) s.run(r.string(), options);
}

}  // namespace ktrx::host
