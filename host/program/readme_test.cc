// The README's curl calls, run as a newcomer would: against `ktrx-host serve` on a
// demo agency made by `ktrx-host init-demo`, with $PORT and $TOKEN set and the demo
// root at ./demo-root.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/rest/json_value.h"
#include "host/testing/host_process.h"
#include "host/testing/test_root.h"

namespace ktrx::host {
namespace {

namespace fs = std::filesystem;

// The commands of the README's ```sh blocks, a line ending in "\" joined with the next.
std::vector<std::string> ShellCommands(const std::string& markdown) {
  std::vector<std::string> commands;
  std::istringstream in(markdown);
  std::string line, command;
  bool in_sh = false;
  while (std::getline(in, line)) {
    if (!in_sh) {
      // Only the exact line "```sh" opens a block, so a fence with another language, or a bare
      // one, leaves its lines skipped.
      in_sh = line == "```sh";
      continue;
    }
    if (line.rfind("```", 0) == 0) {
      in_sh = false;
      continue;
    }
    bool continued = !line.empty() && line.back() == '\\';
    // Only the backslash goes; the next line's indentation stays in the joined command.
    command += continued ? line.substr(0, line.size() - 1) : line;
    if (continued) continue;
    // A blank line inside a block gives an empty command, which is dropped here.
    if (command.find_first_not_of(" \t") != std::string::npos) commands.push_back(command);
    command.clear();
  }
  return commands;
}

// exit stays -1 when the shell could not be started or did not exit normally, so a check against 0
// fails in both cases.
struct Output {
  int exit = -1;
  std::string text;
};

// Captures standard output only; a caller that wants error text too adds 2>&1 to the command.
Output RunShell(const std::string& command) {
  Output out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.text.append(buf, n);
  int status = pclose(p);
  out.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// Makes one single-quoted shell word. A quote inside closes the word, adds an escaped quote and
// reopens it: a'b becomes 'a'\''b'.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

TEST(HostReadme, ExtractsShellBlocksOnly) {
  const std::string md =
      "```\nnot run\n```\n"
      "```sh\ncurl -s a \\\n     b\n\ncurl c\n```\n"
      "```json\n{}\n```\n";
  // Six spaces: one stood before the backslash, five indent the next line.
  EXPECT_EQ(ShellCommands(md), (std::vector<std::string>{"curl -s a      b", "curl c"}));
}

TEST(HostReadme, EveryCurlCallAnswersWithTheReplyShape) {
  std::ifstream file(ktrx::testing::SourceDir() + "/README.md");
  ASSERT_TRUE(file) << "README.md not found";
  std::stringstream readme;
  readme << file.rdbuf();
  const std::vector<std::string> commands = ShellCommands(readme.str());
  // Without this, a README with no sh block would pass with nothing run.
  ASSERT_FALSE(commands.empty());

  char tmpl[] = "/tmp/ktrx-readme-XXXXXX";
  // mkdtemp writes the real name over the X's in tmpl, so work is built only afterwards.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path work = tmpl;
  const std::string root = (work / "demo-root").string();
  Output init = RunShell(Quoted(ktrx::testing::HostPath()) + " init-demo " + Quoted(root) + " --companies 3 2>&1");
  ASSERT_EQ(init.exit, 0) << init.text;
  {
    ktrx::testing::HostProcess host(root + "/", ktrx::testing::ModulePath());
    ASSERT_GT(host.port(), 0);
    // The assignments form a command of their own, joined by &&. Placed directly before curl they
    // would come too late, as the shell expands $PORT and $TOKEN in curl's arguments first.
    const std::string env = "cd " + Quoted(work.string()) + " && PORT=" + std::to_string(host.port()) +
                            " TOKEN=" + Quoted(host.token()) + " && ";
    for (const std::string& command : commands) {
      SCOPED_TRACE(command);
      ASSERT_EQ(command.rfind("curl ", 0), 0u) << "only curl calls belong in the README's sh blocks";
      // The status code follows the body on a line of its own.
      Output out = RunShell(env + command + " -w '\\n%{http_code}'");
      ASSERT_EQ(out.exit, 0) << out.text;
      // The last newline is the one -w added, so a body with newlines of its own is still cut
      // correctly.
      size_t cut = out.text.rfind('\n');
      ASSERT_NE(cut, std::string::npos) << out.text;
      const int http = std::atoi(out.text.c_str() + cut + 1);
      const std::string body = out.text.substr(0, cut);
      EXPECT_GE(http, 200) << body;
      EXPECT_LT(http, 300) << body;
      // With exceptions off, a body that does not parse gives a discarded value, which fails the
      // object check below.
      Json reply = Json::parse(body, nullptr, false);
      ASSERT_TRUE(reply.is_object()) << body;
      EXPECT_EQ(reply["status"], http) << body;
      EXPECT_TRUE(reply["message"].is_string()) << body;
      EXPECT_TRUE(reply.contains("data")) << body;
      EXPECT_TRUE(reply["params"].is_object()) << body;
      EXPECT_TRUE(reply["events"].is_array()) << body;
      // Text outside ASCII travels as \uXXXX escapes.
      for (unsigned char c : body) ASSERT_LT(c, 0x80) << body;
    }
    EXPECT_EQ(host.Terminate(std::chrono::seconds(10)), 0);
  }
  // A failed ASSERT returns from the test earlier, leaving the folder in /tmp.
  fs::remove_all(work);
}

}  // namespace
}  // namespace ktrx::host
