// A row as the managers read and write it: column (or item property) name to text
// (blobs as bytes). Names are the table's column names in lower case, plus the
// few item properties that have no column (given where they are used). A row has
// some twenty fields at most, so it is a flat list searched in order: one
// allocation per row instead of one per field.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace ktrx {

class Row {
 public:
  using value_type = std::pair<std::string, std::string>;
  using const_iterator = std::vector<value_type>::const_iterator;

  Row() = default;
  Row(std::initializer_list<value_type> init) {
    items_.reserve(init.size());
    for (const value_type& v : init) (*this)[v.first] = v.second;
  }

  std::string& operator[](const std::string& name) {
    for (value_type& v : items_)
      if (v.first == name) return v.second;
    return items_.emplace_back(name, std::string()).second;
  }
  const_iterator find(const std::string& name) const {
    for (auto it = items_.begin(); it != items_.end(); ++it)
      if (it->first == name) return it;
    return items_.end();
  }
  // Appends without looking for an existing name (the caller knows it is new).
  void append(std::string name, std::string value) { items_.emplace_back(std::move(name), std::move(value)); }
  void erase(const std::string& name) {
    for (auto it = items_.begin(); it != items_.end(); ++it)
      if (it->first == name) {
        items_.erase(it);
        return;
      }
  }
  // The value at a position (in the order the names were added).
  std::string& at(size_t index) { return items_.at(index).second; }
  void reserve(size_t n) { items_.reserve(n); }
  size_t size() const { return items_.size(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

 private:
  std::vector<value_type> items_;
};
using Rows = std::vector<Row>;

inline std::string Field(const Row& row, const std::string& name) {
  auto it = row.find(name);
  return it == row.end() ? std::string() : it->second;
}

}  // namespace ktrx
