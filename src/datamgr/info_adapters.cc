#include "datamgr/info_adapters.h"

namespace ktrx {

Row ReadRecord(IInfoRecord* record, const std::vector<std::string>& names) {
  Row row;
  if (!record) return row;
  for (const std::string& n : names) row[n] = record->GetValue(n);
  return row;
}

void FillRecord(IInfoRecord* record, const Row& row) {
  if (!record) return;
  for (const auto& [k, v] : row) record->SetValue(k, v);
}

Rows ReadRecords(IInfoRecordList* list, const std::vector<std::string>& names) {
  Rows rows;
  if (!list) return rows;
  int32_t n = list->Count();
  rows.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) rows.push_back(ReadRecord(list->Record(i).get(), names));
  return rows;
}

ComPtr<IInfoRecord> AppendRecord(IInfoRecordList* list, const Row& row) {
  if (!list) return nullptr;
  ComPtr<IInfoRecord> r = list->NewRecord();
  if (!r) return nullptr;
  FillRecord(r.get(), row);
  list->AddRecord(r.get());
  return r;
}

int32_t FindRecord(IInfoRecordList* list, const std::string& name, const std::string& value) {
  if (!list) return -1;
  for (int32_t i = 0, n = list->Count(); i < n; ++i)
    if (list->Record(i)->GetValue(name) == value) return i;
  return -1;
}

}  // namespace ktrx
