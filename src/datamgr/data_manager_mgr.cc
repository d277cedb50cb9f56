#include "datamgr/data_manager_mgr.h"

#include "datamgr/account_managers.h"
#include "datamgr/company_info_manager.h"
#include "datamgr/company_records_managers.h"
#include "datamgr/fp_manager.h"
#include "datamgr/params_manager.h"
#include "datamgr/qy_cloud_manager.h"
#include "datamgr/sbfb_manager.h"
#include "datamgr/sbzb_manager.h"
#include "datamgr/tax_burden_manager.h"
#include "datamgr/tax_info_manager.h"
#include "frame/registry.h"

namespace ktrx {

void TDataManagerMgr::GetSbzbManager(ComPtr<ISbzbManager>& out) { Get<TSbzbManager>(sbzb_, out); }
void TDataManagerMgr::GetSbfbManager(ComPtr<ISbfbManager>& out) { Get<TSbfbManager>(sbfb_, out); }
void TDataManagerMgr::GetTaxBurdenManager(ComPtr<ITaxBurdenManager>& out) { Get<TTaxBurdenManager>(tax_burden_, out); }
void TDataManagerMgr::GetTaxBackupManager(ComPtr<ITaxBackupManager>& out) { Get<TTaxBackupManager>(backup_, out); }
void TDataManagerMgr::GetTaxClientManager(ComPtr<ITaxClientManager>& out) { Get<TTaxClientManager>(client_, out); }
void TDataManagerMgr::GetCompanyInfoManager(ComPtr<ICompanyInfoManager>& out) {
  Get<TCompanyInfoManager>(company_, out);
}
void TDataManagerMgr::GetCbqkManager(ComPtr<ICbqkManager>& out) { Get<TCbqkManager>(cbqk_, out); }
void TDataManagerMgr::GetParamsManager(ComPtr<IParamsManager>& out) { Get<TParamsManager>(params_, out); }
void TDataManagerMgr::GetTaxInfoManager(ComPtr<ITaxInfoManager>& out) { Get<TTaxInfoManager>(tax_info_, out); }
void TDataManagerMgr::GetFpManager(ComPtr<IFpManager>& out) { Get<TFpManager>(fp_, out); }
void TDataManagerMgr::GetQyCloud(ComPtr<IQyCloud>& out) { Get<TQyCloudManager>(cloud_, out); }
void TDataManagerMgr::GetSmrzxxManager(ComPtr<ISmrzxxManager>& out) { Get<TSmrzxxManager>(smrzxx_, out); }
void TDataManagerMgr::GetSbztwtManager(ComPtr<ISbztwtManager>& out) { Get<TSbztwtManager>(sbztwt_, out); }

KTRX_REGISTER_SERVICE("DataManager.svr", TDataManagerMgr, false);

}  // namespace ktrx
