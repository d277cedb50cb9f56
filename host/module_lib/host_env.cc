#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "host/host.h"
#include "util/encoding.h"
#include "util/paths.h"

namespace ktrx::host {
namespace {

std::mutex g_env_mu;
std::unique_ptr<HostEnv> g_env;
// Environments replaced by Open or Close: a caller may still hold the reference
// Get gave it, so they live on (with their cached settings dropped).
std::vector<std::unique_ptr<HostEnv>> g_retired;

void Retire() {
  if (!g_env) return;
  g_env->DropCache();
  g_retired.push_back(std::move(g_env));
}

}  // namespace

void HostEnv::Open(const std::string& root) {
  // The root holds client records: what the host and the module create in it
  // (databases, logs, settings, sent data) is the user's alone.
  ::umask(077);
  std::filesystem::path p = std::filesystem::absolute(root).lexically_normal();
  if (!std::filesystem::is_directory(p)) throw std::runtime_error("agency root does not exist: " + p.string());
  std::lock_guard lock(g_env_mu);
  Retire();
  g_env.reset(new HostEnv(WithSlash(p.string())));
}

void HostEnv::Close() {
  std::lock_guard lock(g_env_mu);
  Retire();
}

IniFile HostEnv::Settings() const {
  // host.ini is read again only when it changed (size, time or file), not once per
  // setting: a large file is parsed once.
  struct stat st {};
  FileStamp stamp;
  if (::stat(SettingsFile().c_str(), &st) == 0)
    stamp = {static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
             static_cast<int64_t>(st.st_mtim.tv_nsec), static_cast<int64_t>(st.st_ino)};
  std::lock_guard lock(cache_mu_);
  if (!cache_ || !(stamp == cache_stamp_)) {
    cache_ = std::make_shared<IniFile>(IniFile::Load(SettingsFile()));
    cache_stamp_ = stamp;
  }
  return *cache_;
}

void HostEnv::DropCache() {
  std::lock_guard lock(cache_mu_);
  cache_.reset();
}

bool HostEnv::IsOpen() {
  std::lock_guard lock(g_env_mu);
  return g_env != nullptr;
}

HostEnv& HostEnv::Get() {
  std::lock_guard lock(g_env_mu);
  if (!g_env) throw std::runtime_error("no agency root is open");
  return *g_env;
}

std::string HostEnv::Setting(const std::string& section, const std::string& key, const std::string& def) const {
  return Settings().Read(section, key, def);
}

std::string HostEnv::User() const { return Setting("Host", "User", "admin"); }
std::string HostEnv::UserName() const { return Setting("Host", "UserName", User()); }

std::string HostEnv::CurrentSubApp() const {
  std::lock_guard lock(mu_);
  if (!cur_sub_app_.empty()) return cur_sub_app_;
  return Setting("Host", "CurrentSubApp");
}

void HostEnv::SetCurrentSubApp(const std::string& code) {
  std::lock_guard lock(mu_);
  cur_sub_app_ = code;
}

std::vector<std::string> HostEnv::SubAppCodes() const {
  std::vector<std::string> codes;
  std::stringstream ss(Setting("SubApps", "Codes"));
  std::string code;
  while (std::getline(ss, code, ',')) {
    size_t b = code.find_first_not_of(' '), e = code.find_last_not_of(' ');
    if (b != std::string::npos) codes.push_back(code.substr(b, e - b + 1));
  }
  return codes;
}

std::string HostEnv::SubAppPath(const std::string& code) const {
  if (code.empty()) return {};
  bool known = false;
  for (const std::string& c : SubAppCodes()) known = known || c == code;
  IniFile s = Settings();
  if (!known && !s.HasSection("SubApp." + code)) return {};
  std::string rel = s.Read("SubApp." + code, "Path", "SubApps/" + code);
  if (!rel.empty() && rel.front() == '/') return WithSlash(rel);
  return WithSlash(root_ + rel);
}

std::string HostEnv::SubAppUserPath(const std::string& code) const {
  if (code.empty()) return {};
  return root_ + "Users/" + User() + "/" + code + "/";
}

std::string HostEnv::SubAppUserConfigFile(const std::string& code) const {
  if (code.empty()) return {};
  return SubAppUserPath(code) + "UserConfig.ini";
}

}  // namespace ktrx::host
