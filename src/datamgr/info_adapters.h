// The one place that moves rows into and out of the information objects.
#pragma once

#include <string>
#include <vector>

#include "datamgr/info_objects.h"
#include "datamgr/row.h"

namespace ktrx {

// The named properties of a record.
Row ReadRecord(IInfoRecord* record, const std::vector<std::string>& names);
void FillRecord(IInfoRecord* record, const Row& row);
// Every record of a list, each with the named properties.
Rows ReadRecords(IInfoRecordList* list, const std::vector<std::string>& names);
// A new record of the list's kind filled from row and added; returns it.
ComPtr<IInfoRecord> AppendRecord(IInfoRecordList* list, const Row& row);
// The index of the first record whose property equals value, or -1.
int32_t FindRecord(IInfoRecordList* list, const std::string& name, const std::string& value);

}  // namespace ktrx
