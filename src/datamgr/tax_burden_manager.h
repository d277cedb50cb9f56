// TTaxBurdenManager: target tax burden rates per company and tax kind (qy_sfb) and
// the industry reference rates of "configs/hydm.xml".
#pragma once

#include <memory>
#include <mutex>

#include "datamgr/data_manager_base.h"

namespace pugi {
class xml_document;
}

namespace ktrx {

// Tax-burden entry properties: nsrsbh, szdm, mbsfl, gxsj.
class TTaxBurdenManager : public TDataManager<ITaxBurdenManager> {
 public:
  explicit TTaxBurdenManager(Env* env = nullptr);
  ~TTaxBurdenManager() override;
  int32_t Query(ITaxBurdenInfoList* list, const std::string& nsrsbhs, const std::string& option) override;
  int32_t Update(ITaxBurdenInfo* info) override;
  int32_t UpdateList(ITaxBurdenInfoList* list, ProgressProc progress, bool useTrans) override;
  int32_t QueryHysfl(std::string& result, const std::string& hydm) override;
  int32_t QuerySfpltx(const std::string& nsrsbh, std::string& value) override;

  int32_t QueryRows(Rows& entries, const std::string& nsrsbhs);
  int32_t UpdateRow(const Row& info);

 private:
  // Builds the entries of the companies and hands them to use.
  int32_t Entries(const std::string& nsrsbhs, const std::string& option, const std::function<void(Rows&)>& use);

  std::mutex doc_mu_;
  std::unique_ptr<pugi::xml_document> doc_;
  std::string doc_file_;
};

}  // namespace ktrx
