// The method frame's order: trace in, the work, on failure the log line then the
// stored error, then the failure result, trace out.
#include "frame/method_frame.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "frame/log.h"
#include "host/testing/test_root.h"
#include "util/ini_file.h"

namespace ktrx {
namespace {

// An agency root whose log helper writes the trace lines too.
class MethodFrameTest : public ::testing::Test {
 protected:
  // Debug is switched on in host.ini before the cache is dropped, and the logged lines are cleared
  // last, so each test counts only lines from its own calls.
  void SetUp() override {
    IniFile ini = IniFile::Load(root_.root() + "host.ini");
    ini.Write("Log", "Debug", "1");
    ASSERT_TRUE(ini.Save(root_.root() + "host.ini"));
    host::HostEnv::Get().DropCache();
    host::ClearLoggedLines();
  }
  // The logged lines from the level on ("[ENTER] ...").
  static std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (const std::string& line : host::LoggedLines()) {
      // "10:15 [ENTER] TProbe.Run" becomes "[ENTER] TProbe.Run"; a line without " [" stays whole.
      size_t at = line.find(" [");
      out.push_back(at == std::string::npos ? line : line.substr(at + 1));
    }
    return out;
  }
  static bool Has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

  testing::TestRoot root_;
};

// Each step leaves its own line, so the six lines prove the order: trace in, the work's message,
// the error line, the line that storing the error causes, the failure function's message, trace
// out.
TEST_F(MethodFrameTest, AFailureIsLoggedThenStoredThenAnsweredInsideTheTrace) {
  ComPtr<IErrorInfo> error = CreateErrorInfo();
  std::vector<std::string> seen;
  int32_t rc = RunFrame(
      {.method = "TProbe.Run", .traceSuffix = ":{a}", .store = error.get()},
      [&]() -> int32_t {
        LogMsg("working");
        throw std::runtime_error("坏了");
      },
      [&](const std::string& text) {
        // The stored error is in place when the failure result is made.
        seen.push_back(text + "|" + error->GetMessagePtr());
        LogMsg("answered");
        return -7;
      });
  EXPECT_EQ(rc, -7);
  // The failure function receives the bare exception text, while the stored error joins method and
  // text without a separator.
  EXPECT_EQ(seen, std::vector<std::string>{"坏了|TProbe.Run坏了"});
  EXPECT_EQ(error->GetCode(), -1);
  std::vector<std::string> lines = Lines();
  // Ends the test on a mismatch, as the checks below index up to lines[5].
  ASSERT_EQ(lines.size(), 6u) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Has(lines[0], "[ENTER]") && Has(lines[0], "TProbe.Run:{a}")) << lines[0];
  EXPECT_TRUE(Has(lines[1], "working")) << lines[1];
  EXPECT_TRUE(Has(lines[2], "[TProbe.Run]坏了")) << lines[2];
  EXPECT_TRUE(Has(lines[3], "UpdateError:TProbe.Run坏了")) << lines[3];
  EXPECT_TRUE(Has(lines[4], "answered")) << lines[4];
  EXPECT_TRUE(Has(lines[5], "[EXIT]") && Has(lines[5], "TProbe.Run") && !Has(lines[5], ":{a}")) << lines[5];
}

// Runs a throwing work through each log form and once without trace. The number of lines is
// compared as well as their parts, so an extra line fails too. No store is given, so no
// stored-error line appears among them.
TEST_F(MethodFrameTest, TheLogFormsAndWhatIsLeftOut) {
  struct Case {
    FrameLog log;
    bool trace;
    std::vector<std::string> expected;  // a part of each line, in order
  };
  const Case cases[] = {
      {FrameLog::kNameFirst, true, {"[ENTER]", "[TProbe.Run]bad", "[EXIT]"}},
      {FrameLog::kTextFirst, true, {"[ENTER]", "bad[TProbe.Run]", "[EXIT]"}},
      {FrameLog::kNone, true, {"[ENTER]", "[EXIT]"}},
      {FrameLog::kNameFirst, false, {"[TProbe.Run]bad"}},
  };
  for (const Case& c : cases) {
    // SetUp ran once for the whole test, so each case has to empty the list itself.
    host::ClearLoggedLines();
    bool failed = RunFrame(
        {.method = "TProbe.Run", .trace = c.trace, .log = c.log}, []() -> bool { throw std::logic_error("bad"); },
        [](const std::string&) { return true; });
    // The work only throws, so true can have come from the failure function alone.
    EXPECT_TRUE(failed);
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), c.expected.size()) << ::testing::PrintToString(lines);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(Has(lines[i], c.expected[i])) << lines[i];
  }
}

// One error object passes through three frames: a success leaves the earlier error in place, a
// success with clearFirst empties it, and a failure overwrites it.
TEST_F(MethodFrameTest, ASuccessAnswersTheWorksResultAndAnErrorOfAnEarlierCallIsClearedWhenAsked) {
  ComPtr<IErrorInfo> error = CreateErrorInfo();
  error->SetError(-1, "earlier");
  auto fail = [](const std::string&) { return std::string("failed"); };
  EXPECT_EQ(RunFrame({.method = "TProbe.Keep", .store = error.get()}, [] { return std::string("done"); }, fail),
            "done");
  EXPECT_STREQ(error->GetMessagePtr(), "earlier");
  EXPECT_EQ(RunFrame({.method = "TProbe.Clear", .store = error.get(), .clearFirst = true},
                     [] { return std::string("done"); }, fail),
            "done");
  EXPECT_STREQ(error->GetMessagePtr(), "");
  // Something thrown that is no std::exception ends the work all the same.
  EXPECT_EQ(RunFrame({.method = "TProbe.Odd", .store = error.get()}, []() -> std::string { throw 42; }, fail),
            "failed");
  // An int carries no what(), so the fixed text follows the method name.
  EXPECT_STREQ(error->GetMessagePtr(), "TProbe.Oddunknown exception");
}

}  // namespace
}  // namespace ktrx
