// TSmrzxxManager (real-name logins, QY_SMRZXX) and TSbztwtManager (declaration
// states that need attention, QY_SBZTWT).
#pragma once

#include "datamgr/data_manager_base.h"

namespace ktrx {

class TSmrzxxManager : public TDataManager<ISmrzxxManager> {
 public:
  explicit TSmrzxxManager(Env* env = nullptr) : TDataManager("TSmrzxxManager", env) {}
  int32_t Query(const std::string& nsrsbh, std::string& json) override;
  int32_t Update(const std::string& nsrsbh, const std::string& zh, const std::string& mm) override;
};

// The stored state code of a state passed by its first character:
// "0" -> "3", "3" -> "8", "2" -> "2", "1" -> "7", anything else -> "".
std::string MapSbztwtState(const std::string& sbzt);

class TSbztwtManager : public TDataManager<ISbztwtManager> {
 public:
  explicit TSbztwtManager(Env* env = nullptr) : TDataManager("TSbztwtManager", env) {}
  int32_t Query(const std::string& nsrsbh, const std::string& sbssq, int32_t flag, std::string& json) override;
  int32_t Update(const std::string& nsrsbh, const std::string& sbssq, const std::string& sbzldm,
                 const std::string& sbzt, const std::string& sbztmc) override;
  int32_t Delete(const std::string& nsrsbh, const std::string& sbssq, const std::string& sbzlsJson) override;
};

}  // namespace ktrx
