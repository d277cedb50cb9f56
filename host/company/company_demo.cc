// The demo step that fills the host's company store.
#include "host/company/company_demo.h"

#include <random>
#include <set>

#include "host/program/demo.h"

namespace ktrx::host {
namespace {

const char* const kCities[] = {"杭州", "宁波", "温州", "绍兴", "嘉兴", "湖州", "金华", "台州", "苏州", "无锡",
                               "南京", "合肥", "福州", "厦门", "广州", "深圳", "成都", "武汉", "长沙", "济南"};
const char* const kRegionCodes[] = {"330100", "330200", "330300", "330600", "330400", "330500", "330700",
                                    "331000", "320500", "320200", "320100", "340100", "350100", "350200",
                                    "440100", "440300", "510100", "420100", "430100", "370100"};
const char* const kStems[] = {"恒信", "华泰", "瑞丰", "鼎盛", "永安", "金诚", "嘉禾", "宏远", "新锐", "同创",
                              "天成", "博雅", "振华", "远航", "汇通", "明德", "中和", "锦程", "安泰", "富源",
                              "润达", "盛世", "兴业", "正元", "通宝", "聚力", "卓越", "长青", "方正", "凯旋"};
const char* const kTrades[] = {"建材", "贸易", "科技", "电子", "机械", "食品", "服饰", "物流", "餐饮", "咨询",
                               "印务", "装饰", "化工", "医药", "软件", "五金", "家具", "农业", "文化", "环保"};
const char* const kTradeCodes[] = {"5165", "5199", "6510", "3971", "3421", "1469", "1810", "5436", "6210", "7249",
                                   "2319", "5013", "2669", "2720", "6513", "3389", "2110", "0190", "8890", "7722"};
const char* const kForms[] = {"有限公司", "有限责任公司", "股份有限公司", "商行", "工作室"};
const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴",
                                 "徐", "孙", "胡", "朱", "高", "林", "何", "郭", "马", "罗"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "强", "磊", "军", "洋", "勇",
                              "艳", "杰", "涛", "明", "超", "秀英", "建华", "志强", "海燕", "晓东"};
const char* const kRoads[] = {"人民路", "解放路", "建设路", "中山路", "文三路", "滨江大道", "新华路", "和平路"};

template <class T, size_t N>
const T& Pick(std::mt19937& rng, const T (&items)[N]) {
  return items[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

std::string Digits(std::mt19937& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
  return s;
}

std::string CodeChars(std::mt19937& rng, int n) {
  static const char kChars[] = "0123456789ABCDEFGHJKLMNPQRTUWXY";
  std::string s;
  for (int i = 0; i < n; ++i) s += kChars[rng() % (sizeof kChars - 1)];
  return s;
}

std::string Person(std::mt19937& rng) { return std::string(Pick(rng, kSurnames)) + Pick(rng, kGiven); }
std::string Mobile(std::mt19937& rng) { return "1" + std::string(1, "3578"[rng() % 4]) + Digits(rng, 9); }

}  // namespace

std::vector<StoredCompany> GenerateDemoCompanies(int n, const std::vector<std::string>& subApps) {
  std::vector<StoredCompany> out;
  std::set<std::string> numbers, names;
  std::mt19937 rng(20240601u);
  out.reserve(n > 0 ? n : 0);
  while (static_cast<int>(out.size()) < n) {
    size_t city = rng() % std::size(kCities);
    size_t trade = rng() % std::size(kTrades);
    std::string region = kRegionCodes[city];
    // Most numbers are 18-character unified codes; older registrations have 15
    // digits and a few 20 characters.
    int kind = static_cast<int>(rng() % 10);
    std::string nsrsbh = kind < 7   ? "91" + region + CodeChars(rng, 10)
                         : kind < 9 ? region + Digits(rng, 9)
                                    : region + Digits(rng, 9) + CodeChars(rng, 5);
    if (!numbers.insert(nsrsbh).second) continue;
    std::string name = std::string(kCities[city]) + Pick(rng, kStems) + kTrades[trade] + Pick(rng, kForms);
    if (!names.insert(name).second) name = std::string(kCities[city]) + "市" + name.substr(std::string(kCities[city]).size());
    names.insert(name);

    StoredCompany c;
    c.nsrsbh = nsrsbh;
    std::string legal = Person(rng), finance = Person(rng), clerk = Person(rng);
    std::string address = std::string(kCities[city]) + "市" + Pick(rng, kRoads) + std::to_string(rng() % 999 + 1) + "号";
    std::string phone = "0" + std::to_string(571 + city) + "-" + Digits(rng, 8);
    std::string postcode = region.substr(0, 4) + "00";
    c.base = {{"QYID", "QY" + Digits(rng, 10)},     {"QYDJXH", "1" + Digits(rng, 19)},
              {"SWDJZH", nsrsbh},                   {"QYMC", name},
              {"FDDBRMC", legal},                   {"CWFZR", finance},
              {"CWFZRLXHM", Mobile(rng)},           {"CWFZRBGDH", phone},
              {"BSY", clerk},                       {"BSYLXHM", Mobile(rng)},
              {"BSYBGDH", phone},                   {"XZQHDM", region},
              {"JYDXZQHDM", region},                {"ZCDZ", address},
              {"YYDZ", address},                    {"YZBM", postcode},
              {"EMAIL", "tax" + Digits(rng, 6) + "@example.com"},
              {"QYDHHM", phone},                    {"QYCZHM", phone},
              {"HYDM", kTradeCodes[trade]},         {"HYMC", std::string(kTrades[trade]) + "业"}};
    std::string office = "1" + region.substr(0, 4) + "00000";
    c.gs = {{"NSRSBH", nsrsbh},         {"NSRBM", nsrsbh},      {"NSRMC", name},
            {"FDDBRMC", legal},         {"DHHM", phone},        {"YZBM", postcode},
            {"ZCDZ", address},          {"YYDZ", address},      {"SSHY", kTradeCodes[trade]},
            {"SSHYMC", std::string(kTrades[trade]) + "业"},      {"DJZCLX_DM", "173"},
            {"NSRZT", "正常"},          {"KHYH", "中国工商银行" + std::string(kCities[city]) + "分行"},
            {"YHZH", "1202" + Digits(rng, 15)},                  {"NSRLX", rng() % 3 ? "一般纳税人" : "小规模纳税人"},
            {"XYDJ", std::string(1, "ABM"[rng() % 3])},           {"SSSWJG_DM", office},
            {"SSSWJG_MC", "国家税务总局" + std::string(kCities[city]) + "市税务局"},
            {"JKBZ", "1"},              {"SQR", legal},         {"SMR", clerk},
            {"KSSCJYRQ", "20" + std::to_string(10 + rng() % 14) + "-0" + std::to_string(1 + rng() % 9) + "-01"},
            {"KJZG", "小企业会计准则"}, {"FZR", finance},       {"GXSJ", "2024-05-31 10:00:00"},
            {"GXBZ", "0"}};
    c.ds = {{"KJYWRMC", name},          {"KJYWRBM", nsrsbh.substr(0, 20)},
            {"NSRSBH", nsrsbh},         {"ZGSWJG", office},     {"ZGSWJGMC", "国家税务总局" + std::string(kCities[city]) + "市税务局"},
            {"YZBM", postcode},         {"DZ", address},
            {"DH", phone},              {"DZXX", c.base["EMAIL"]}, {"CWFZR", finance},
            {"FRDB", legal},            {"DJZCLX", "173"},      {"DJZCLXMC", "私营有限责任公司"},
            {"HY", kTradeCodes[trade]}, {"HYMC", std::string(kTrades[trade]) + "业"},
            {"SBYF", "202405"},         {"GSGBZE", std::to_string(100 + rng() % 900) + "0000"},
            {"SFSS", "0"},              {"GXSJ", "2024-05-31 10:00:00"}, {"GXBZ", "0"}};
    for (size_t i = 0; i < subApps.size(); ++i)
      if (i == 0 || rng() % 3 != 0) c.subApps.push_back(subApps[i]);
    out.push_back(std::move(c));
  }
  return out;
}

std::map<std::string, std::string> DemoAgency() {
  return {{"DLJGID", "DLJG0001"},           {"DLJGDM", "91330100MA2DLJG01X"},
          {"DLJGMC", "杭州诚信税务师事务所有限公司"}, {"NSRSBH", "91330100MA2DLJG01X"},
          {"DZ", "杭州市西湖区文三路90号"},  {"DH", "0571-88886666"},
          {"LXR", "周敏"},                   {"QYID", "QY0000000001"}};
}

namespace {

struct DemoRegistration {
  DemoRegistration() {
    RegisterDemoStep(kCompanyStoreDemoOrder, "company store", [](const std::string& root, const DemoOptions& o) {
      CompanyStore store(CompanyStore::PathFor(root));
      store.Begin();
      store.SetAgency(DemoAgency());
      for (const StoredCompany& c : GenerateDemoCompanies(o.companies, o.subApps)) store.Put(c);
      store.Commit();
    });
  }
} g_demo;

}  // namespace
}  // namespace ktrx::host
