#include "host/subapp/sub_app_functions.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "util/ini_file.h"
#include "util/param_text.h"

namespace ktrx::host {
namespace {

struct Runs {
  std::mutex mu;
  std::vector<FunctionRun> runs;
};

Runs& GetRuns() {
  static Runs r;
  return r;
}

// Codes become a folder and a file name: no separators, no "." or "..".
bool IsPlainName(const std::string& s) {
  if (s.empty() || s == "." || s == "..") return false;
  for (char c : s)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

std::string RunsFile(const std::string& root) { return root + "PlatData/FunctionRuns.jsonl"; }

}  // namespace

std::optional<int32_t> RunSubAppFunctionFile(const std::string& appCode, const std::string& funcCode,
                                             std::string& params) {
  if (!HostEnv::IsOpen() || !IsPlainName(appCode) || !IsPlainName(funcCode)) return std::nullopt;
  HostEnv& env = HostEnv::Get();
  std::string folder = env.SubAppPath(appCode);
  if (folder.empty()) folder = env.root() + "SubApps/" + appCode + "/";
  std::string path = folder + "Functions/" + funcCode + ".ini";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  IniFile ini = IniFile::Load(path);
  for (const std::string& key : ini.Keys("Params")) WriteParamText(params, key, ini.Read("Params", key));
  if (ini.HasKey("Result", "ResultMsgStr")) WriteParamText(params, "ResultMsgStr", ini.Read("Result", "ResultMsgStr"));
  return ini.ReadInt("Result", "Code", 0);
}

void RecordFunctionRun(const std::string& appCode, const std::string& funcCode, const std::string& params) {
  Runs& r = GetRuns();
  std::lock_guard lock(r.mu);
  r.runs.push_back({appCode, funcCode, params});
  if (!HostEnv::IsOpen() || HostEnv::Get().Setting("Host", "RecordFunctionRuns", "0") != "1") return;
  std::string path = RunsFile(HostEnv::Get().root());
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::app);
  nlohmann::json line = {{"app", appCode}, {"func", funcCode}, {"params", params}};
  out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

std::vector<FunctionRun> FunctionRuns() {
  Runs& r = GetRuns();
  std::lock_guard lock(r.mu);
  return r.runs;
}

void ClearFunctionRuns() {
  Runs& r = GetRuns();
  std::lock_guard lock(r.mu);
  r.runs.clear();
}

std::vector<FunctionRun> ReadRecordedFunctionRuns(const std::string& root) {
  std::vector<FunctionRun> runs;
  std::ifstream in(RunsFile(root), std::ios::binary);
  std::string text;
  while (std::getline(in, text)) {
    nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
    if (!line.is_object()) continue;
    runs.push_back({line.value("app", ""), line.value("func", ""), line.value("params", "")});
  }
  return runs;
}

}  // namespace ktrx::host
