// Three small managers over tables keyed by the company's tax number: backup
// settings (qy_sjbf), client-service settings (qy_khfwb) and tax-copy and
// clear-card states (qy_cbqkb). Rows carry the columns in lower case; the item
// properties they map to are in info_adapters.cc.
#pragma once

#include "datamgr/data_manager_base.h"

namespace ktrx {

class TTaxBackupManager : public TDataManager<ITaxBackupManager> {
 public:
  explicit TTaxBackupManager(Env* env = nullptr) : TDataManager("TTaxBackupManager", env) {}
  int32_t Query(const std::string& bfhflx, ITaxBackupInfoList* list, const std::string& nsrsbhs,
                const std::string& qymc) override;
  int32_t Update(ITaxBackupInfo* item) override;
  int32_t Update(ITaxBackupInfoList* list, ProgressProc progress, bool useTrans) override;
  int32_t UpdateRow(const Row& item);
};

class TTaxClientManager : public TDataManager<ITaxClientManager> {
 public:
  explicit TTaxClientManager(Env* env = nullptr) : TDataManager("TTaxClientManager", env) {}
  int32_t Query(ITaxClientInfoList* list, const std::string& nsrsbhs, const std::string& qymc) override;
  int32_t Update(ITaxClientInfo* item) override;
  int32_t Update(ITaxClientInfoList* list, ProgressProc progress, bool useTrans) override;
  int32_t UpdateRow(const Row& item);
};

class TCbqkManager : public TDataManager<ICbqkManager> {
 public:
  explicit TCbqkManager(Env* env = nullptr) : TDataManager("TCbqkManager", env) {}
  int32_t Query(ITaxCBSQKInfoList* list, const std::string& nsrsbhs, const std::string& sbssq) override;
  int32_t Update(ITaxCBSQKInfo* item) override;
  int32_t Update(ITaxCBSQKInfoList* list, ProgressProc progress, bool useTrans) override;
  int32_t UpdateRow(const Row& item);
};

}  // namespace ktrx
