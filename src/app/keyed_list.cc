#include "app/keyed_list.h"

namespace ktrx {

ComPtr<IKeyedInterfaceList> NewHostInterfaceList() {
  ComPtr<IKeyedInterfaceList> list = GetListService()->NewInterfaceList(kListKindKeyed);
  if (!list) throw ServiceError("列表服务未能创建列表！");
  return list;
}

ComPtr<INamedValues> NewHostNamedValues() {
  ComPtr<INamedValues> values = GetListService()->NewNamedValues(kListKindKeyed);
  if (!values) throw ServiceError("列表服务未能创建列表！");
  return values;
}

}  // namespace ktrx
