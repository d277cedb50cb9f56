// The batch operations' pure rules: path parts from names, export folders, the
// comparison verdict and the server date.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "workers/batch_common.h"
#include "workers/batch_print.h"
#include "workers/batch_send.h"

namespace ktrx {
namespace {

namespace fs = std::filesystem;

TEST(BatchPaths, NamesBecomeOneFolderEach) {
  struct Case {
    std::string name, part;
  };
  for (const Case& c : std::vector<Case>{{"某某公司", "某某公司"},
                                         {"a/b\\c:d", "a_b_c_d"},
                                         {"..", "_"},
                                         {".", "_"},
                                         {"", "_"},
                                         {"...", "_"},
                                         {"../x", ".._x"},
                                         {"a\tb\nc\x7f", "a_b_c_"},
                                         {"Co. Ltd.", "Co. Ltd."}})
    EXPECT_EQ(CleanPathComponent(c.name), c.part) << c.name;
}

TEST(BatchPaths, ExportFoldersStayBelowTheRootAndYearsNameSubApplication99) {
  fs::path root = fs::temp_directory_path() / ("ktrx-export-" + std::to_string(::getpid()));
  fs::remove_all(root);
  std::string r = root.string();
  EXPECT_EQ(TPrintMgr::BuildOutputPath("甲公司", "56", "203005", "增值税", r), r + "/甲公司/203005/增值税/");
  EXPECT_EQ(TPrintMgr::BuildOutputPath("甲公司", "99", "203005", "所得税", r + "/"), r + "/甲公司/2030/所得税/");
  EXPECT_EQ(TPrintMgr::BuildOutputPath("../../etc", "56", "..", "/x", r), r + "/.._.._etc/_/_x/");
  EXPECT_TRUE(fs::is_directory(r + "/.._.._etc/_/_x"));
  for (const auto& e : fs::recursive_directory_iterator(root))
    EXPECT_EQ(e.path().string().rfind(r + "/", 0), 0u) << e.path();
  fs::remove_all(root);
}

TEST(BatchComparison, VerdictOfTheResultFile) {
  struct Case {
    std::string text;
    bool canSent;
    std::string reason;
  };
  const std::string kOdd = "票表比对结果解析未知异常。";
  for (const Case& c : std::vector<Case>{
           {R"({"PbbdXx":{"bdzt":"1","bdjg":"1"},"PbbdMxs":[{"bdgz":"A","bdjg":"Y"}]})", true, ""},
           {R"({"PbbdXx":{"bdzt":1,"bdjg":1}})", true, ""},
           {R"({"PbbdXx":{"bdzt":"1","bdjg":"1"},"PbbdMxs":[{"bdgz":"A","bdjg":"N"},{"bdgz":"B"}]})", false,
            "票表比对不通过：A；B"},
           {R"({"PbbdXx":{"bdzt":"1","bdjg":"0"},"PbbdMxs":[]})", false, "票表比对不通过。"},
           {R"({"PbbdXx":{"bdzt":"0","bdjg":"1"}})", false, "票表比对未完成。"},
           {R"({"PbbdXx":{"bdzt":"1","bdjg":"1"},"PbbdMxs":{}})", false, kOdd},
           {R"({"PbbdXx":{"bdzt":"1","bdjg":"1"},"PbbdMxs":["Y"]})", false, kOdd},
           {R"({"PbbdMxs":[]})", false, kOdd},
           {"<PbbdXx/>", false, kOdd},
           {"", false, kOdd},
       }) {
    std::string reason;
    EXPECT_EQ(ComparisonVerdict(c.text, reason), c.canSent) << c.text;
    EXPECT_EQ(reason, c.reason) << c.text;
  }
}

TEST(BatchDates, ServerDateAsYearMonthDay) {
  EXPECT_EQ(DateTimeToYmd(0), "18991230");
  EXPECT_EQ(DateTimeToYmd(46218.99), "20260715");  // late on 2026-07-15
}

}  // namespace
}  // namespace ktrx
