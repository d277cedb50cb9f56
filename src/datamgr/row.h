// A row as the managers read and write it: column (or item property) name to text
// (blobs as bytes). Names are the table's column names in lower case, plus the
// few item properties that have no column (given where they are used).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace ktrx {

using Row = std::map<std::string, std::string>;
using Rows = std::vector<Row>;

inline std::string Field(const Row& row, const std::string& name) {
  auto it = row.find(name);
  return it == row.end() ? std::string() : it->second;
}

}  // namespace ktrx
