// TDataManagerMgr ("DataManager.svr"): hands out one manager of each kind, made on
// the first request and kept for the registry's life.
#pragma once

#include <mutex>

#include "frame/env.h"
#include "ktrx/data_managers.h"

namespace ktrx {

class TDataManagerMgr : public Implements<ComObject, IDataManagerMgr> {
 public:
  // The managers it makes use env (without one: the env in use at each call).
  explicit TDataManagerMgr(Env* env = nullptr) : env_(env) {}

  void GetSbzbManager(ComPtr<ISbzbManager>& out) override;
  void GetSbfbManager(ComPtr<ISbfbManager>& out) override;
  void GetTaxBurdenManager(ComPtr<ITaxBurdenManager>& out) override;
  void GetTaxBackupManager(ComPtr<ITaxBackupManager>& out) override;
  void GetTaxClientManager(ComPtr<ITaxClientManager>& out) override;
  void GetCompanyInfoManager(ComPtr<ICompanyInfoManager>& out) override;
  void GetCbqkManager(ComPtr<ICbqkManager>& out) override;
  void GetParamsManager(ComPtr<IParamsManager>& out) override;
  void GetTaxInfoManager(ComPtr<ITaxInfoManager>& out) override;
  void GetFpManager(ComPtr<IFpManager>& out) override;
  void GetQyCloud(ComPtr<IQyCloud>& out) override;
  void GetSmrzxxManager(ComPtr<ISmrzxxManager>& out) override;
  void GetSbztwtManager(ComPtr<ISbztwtManager>& out) override;

 private:
  // Overlapping first calls make one manager: creation runs under the lock.
  template <class T, class I>
  void Get(ComPtr<I>& kept, ComPtr<I>& out) {
    std::lock_guard lock(mu_);
    if (!kept) kept = MakeComAs<I, T>(env_);
    out = kept;
  }

  Env* env_ = nullptr;
  std::mutex mu_;
  ComPtr<ISbzbManager> sbzb_;
  ComPtr<ISbfbManager> sbfb_;
  ComPtr<ITaxBurdenManager> tax_burden_;
  ComPtr<ITaxBackupManager> backup_;
  ComPtr<ITaxClientManager> client_;
  ComPtr<ICompanyInfoManager> company_;
  ComPtr<ICbqkManager> cbqk_;
  ComPtr<IParamsManager> params_;
  ComPtr<ITaxInfoManager> tax_info_;
  ComPtr<IFpManager> fp_;
  ComPtr<IQyCloud> cloud_;
  ComPtr<ISmrzxxManager> smrzxx_;
  ComPtr<ISbztwtManager> sbztwt_;
};

}  // namespace ktrx
