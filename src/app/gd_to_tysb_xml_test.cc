// The conversion of stored invoices into the unified declaration form.
#include "app/gd_to_tysb_xml.h"

#include <gtest/gtest.h>

namespace ktrx {
namespace {

std::string Stored(const std::string& buyer, const std::string& fphm = "00012345") {
  return "<fp><fpdm>3300</fpdm><fphm>" + fphm + "</fphm><kprq>20240510</kprq><fplx>1</fplx><xfsbh>S1</xfsbh>"
         "<xfmc>供货&amp;公司</xfmc><gfsbh>" + buyer + "</gfsbh><gfmc>购方</gfmc><je>100</je><se>13</se><slv>0.13</slv>"
         "<zfbz>0</zfbz><mxxx><mx><hwmc>纸</hwmc><sl>2</sl><je>60</je></mx><mx><hwmc>笔</hwmc><je>40</je></mx></mxxx></fp>";
}

TEST(GdToTysbXml, CarriesTheInvoiceAndItsItemsForTheCompany) {
  std::string out, error;
  ASSERT_TRUE(GdToTysbXml(Stored("91330000OLD0000001"), "91330000NEW0000001", "91330000OLD0000001", out, error))
      << error;
  EXPECT_EQ(out,
            "<?xml version=\"1.0\"?><tysbfp nsrsbh=\"91330000NEW0000001\" "
            "hzqnsrsbh=\"91330000OLD0000001\"><fpxx fpdm=\"3300\" fphm=\"00012345\" kprq=\"20240510\" fplx=\"1\" "
            "xfsbh=\"S1\" xfmc=\"供货&amp;公司\" gfsbh=\"91330000OLD0000001\" gfmc=\"购方\" je=\"100\" se=\"13\" "
            "slv=\"0.13\" zfbz=\"0\"><mx hwmc=\"纸\" ggxh=\"\" dw=\"\" sl=\"2\" dj=\"\" je=\"60\" slv=\"\" se=\"\"/>"
            "<mx hwmc=\"笔\" ggxh=\"\" dw=\"\" sl=\"\" dj=\"\" je=\"40\" slv=\"\" se=\"\"/></fpxx></tysbfp>");
}

TEST(GdToTysbXml, RefusesWhatIsNoInvoiceOfTheCompany) {
  struct Case {
    std::string text, nsrsbh, old, error;
  } cases[] = {
      {Stored("91330000NEW0000001"), "91330000new0000001", "", ""},
      {Stored(""), "91330000NEW0000001", "", ""},
      {Stored("91990000OTHER00001"), "91330000NEW0000001", "91330000OLD0000001",
       "发票购方税号[91990000OTHER00001]与企业税号[91330000NEW0000001]不符"},
      {Stored("91330000OLD0000001"), "91330000NEW0000001", "", "发票购方税号[91330000OLD0000001]与企业税号[91330000NEW0000001]不符"},
      {Stored("91330000NEW0000001", ""), "91330000NEW0000001", "", "发票代码或号码为空"},
      {"<invoice/>", "91330000NEW0000001", "", "发票内容缺少fp节点"},
      {"not xml", "91330000NEW0000001", "", "发票内容不是有效的XML：No document element found"},
      {"<fp><fpdm>1</fpdm>", "91330000NEW0000001", "", "发票内容不是有效的XML：Start-end tags mismatch"},
  };
  for (const Case& c : cases) {
    std::string out = "old", error;
    bool ok = GdToTysbXml(c.text, c.nsrsbh, c.old, out, error);
    EXPECT_EQ(ok, c.error.empty()) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    if (!ok) {
      EXPECT_EQ(out, "") << c.text;
    }
  }
}

}  // namespace
}  // namespace ktrx
