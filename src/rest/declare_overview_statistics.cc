// The overview's statistics: per tax, how many of the declaration kinds assessed
// for the companies in the period are declared and how many are not.
#include <stdexcept>

#include "app/declare_info.h"
#include "frame/log.h"
#include "rest/declare_overview_total.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

enum Entry { kZzs, kCwbb, kQysds, kNone };

// The entry a kind of a tax group counts in; the VAT groups only for general and
// small-scale taxpayers.
Entry EntryOf(const std::string& groupCode, bool taxpayerTypeKnown) {
  if (groupCode == "B1001" || groupCode == "B1002") return taxpayerTypeKnown ? kZzs : kNone;
  if (groupCode == "B1003") return kCwbb;
  if (groupCode == "B1004") return kQysds;
  return kNone;
}

TDeclareOverviewGenTotal::Json& AddStatisticsItem(TDeclareOverviewGenTotal::Json& array, const char* label) {
  array.push_back({{"sz", label}, {"ysb", 0}, {"wsb", 0}, {"zj", 0}});
  return array.back();
}

void Raise(TDeclareOverviewGenTotal::Json& entry, const char* counter) {
  entry[counter] = entry[counter].get<int64_t>() + 1;
}

}  // namespace

int32_t TDeclareOverviewGenTotal::CreateStatistics(Json& array) {
  int32_t result = -1;
  try {
    bool quarterEnd = sbssq_.size() >= 6 && ListHas("03,06,09,12", sbssq_.substr(4, 2), ",");
    // The three entries first, then their counters raised in place.
    size_t first = array.size();
    AddStatisticsItem(array, "ZZS");
    AddStatisticsItem(array, "CWBB");
    AddStatisticsItem(array, "QYSDS");
    const KindsList* lists[] = {&yb_, &xgm_, &other_};
    for (int l = 0; l < 3; ++l) {
      for (const auto& [nsrsbh, kindsText] : *lists[l]) {
        if (l > 0) DebugLine("企业" + nsrsbh + " 申报税种 " + kindsText);
        for (const std::string& code : SplitToList(kindsText, ",")) {
          const Kind* kind = FindKind(code);
          if (!kind) continue;
          std::string periodType = kind->info->GetPeriodType();
          if (!EqualsIgnoreCase(periodType, "Q") && !EqualsIgnoreCase(periodType, "M")) continue;
          if (periodType == "Q" && !quarterEnd) continue;
          Entry e = EntryOf(kind->group->GetCode(), l < 2);
          if (e == kNone) continue;
          Json& entry = array[first + e];
          Raise(entry, "zj");
          Raise(entry, IsTaxDeclared(kind->info.get(), nsrsbh, sbssq_) ? "ysb" : "wsb");
        }
      }
    }
    result = 0;
  } catch (const std::exception& e) {
    LogError(std::string("TDeclareOverviewGenTotal.CreateStatistics 异常,") + e.what());
  }
  FlushDebugLines();
  return result;
}

bool TDeclareOverviewGenTotal::IsTaxDeclared(IKTRXTaxInfo* kind, const std::string& nsrsbh,
                                             const std::string& sbssq) {
  std::string code = kind->GetCode();
  auto found = sbssq == sbssq_ ? declared_.find(DeclaredKey(nsrsbh, code)) : declared_.end();
  ITaxDeclareInfoV2* d = found == declared_.end() ? nullptr : found->second.get();
  bool declared = false;
  std::string stateText;
  int32_t k = region62_ && corrections_ ? corrections_->IndexOf(nsrsbh, sbssq, code) : -1;
  ComPtr<ISBZTStateInfo> fix = k >= 0 ? corrections_->Items(k) : nullptr;
  if (fix) {
    // A corrected state counts as declared only when it is a declared code of the
    // declaration (or of the kind's sub-system when there is none).
    stateText = fix->GetSbzt();
    std::string declaredCodes = d ? d->GetDeclaredStates() : std::string();
    if (declaredCodes.empty()) declaredCodes = DefaultDeclaredStates(d ? d->GetAPPCODE() : kind->GetAppCode());
    declared = ListHas(declaredCodes, stateText);
  } else if (!d) {
    stateText = "无";
  } else {
    declared = d->IsDeclared();
    stateText = d->GetSBZT();
  }
  DebugLine(Format("税号%s 所属期 %s 税种组【%s】税种 %s 报表类型 %s 申报状态 %s", nsrsbh, sbssq, kind->GetGroupCode(),
                  code, kind->GetPeriodType(), stateText));
  return declared;
}

}  // namespace ktrx
