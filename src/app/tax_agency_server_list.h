// TTaxAgencyServerList: the loaded tax agency modules under their application codes.
#pragma once

#include <string>

#include "app/keyed_list.h"
#include "frame/server_object.h"
#include "ktrx/tax_agency_server.h"

namespace ktrx {

class TTaxAgencyServerList : public Implements<TServerObject, ITaxAgencyServerList> {
 public:
  TTaxAgencyServerList() = default;
  explicit TTaxAgencyServerList(const std::string& params) : Implements(params) {}

  int32_t GetCount() override { return items_.Count(); }
  ComPtr<ITaxAgencyServer> GetItemByKey(const std::string& appCode) override { return items_.GetByKey(appCode); }
  ComPtr<ITaxAgencyServer> GetItem(int32_t index) override { return items_.Get(index); }
  std::string GetKey(int32_t index) override { return items_.KeyAt(index); }
  int32_t IndexOfKey(const std::string& appCode) override { return items_.IndexOfKey(appCode); }
  int32_t Add(const std::string& appCode, ITaxAgencyServer* server) override;
  void Delete(int32_t index) override { items_.Delete(index); }
  int32_t Remove(ITaxAgencyServer* server) override { return items_.Remove(server); }
  void Clear() override { items_.Clear(); }

 private:
  TypedKeyedList<ITaxAgencyServer> items_;
};

}  // namespace ktrx
