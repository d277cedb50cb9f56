/*
 * Builds where clauses step by step, keeping each "?" in the text paired by position with a value
 * in params. The builders take the condition by const reference and return a new one, so calls can
 * be chained and the caller's condition is not changed. Values go only into params, while field
 * names are joined into the text as given.
 */
#include "datamgr/conditions.h"

#include "util/encoding.h"

namespace ktrx {
namespace {

// Added terms begin with " and ", so they need a clause to follow. The test on value lets callers
// pass an empty filter to mean no filter.
bool Unchanged(const SqlCondition& c, const std::string& field, const std::string& value) {
  return c.text.empty() || field.empty() || value.empty();
}

void Bind(SqlCondition& c, const std::string& value) { c.params.push_back(DBParam{std::string(), value}); }

// Callers pass at least one item; an empty list would give "in ()".
void AppendIn(SqlCondition& c, const std::string& field, const std::vector<std::string>& items) {
  c.text += " and " + field + " in (";
  for (size_t i = 0; i < items.size(); ++i) {
    c.text += i ? ",?" : "?";
    Bind(c, items[i]);
  }
  c.text += ")";
}

}  // namespace

std::string PrevYear(const std::string& text) {
  std::string head = text.substr(0, 4);
  if (head.empty()) return {};
  // A sign may lead but not stand alone, so "-" gives an empty result. At most four characters are
  // read, so stoi cannot overflow.
  size_t k = head[0] == '-' || head[0] == '+' ? 1 : 0;
  if (k == head.size()) return {};
  for (size_t i = k; i < head.size(); ++i)
    if (head[i] < '0' || head[i] > '9') return {};
  return std::to_string(std::stoi(head) - 1);
}

SqlCondition AddEqualCondition(const SqlCondition& c, const std::string& field, const std::string& value) {
  if (Unchanged(c, field, value)) return c;
  std::vector<std::string> lines = SplitLines(value);
  SqlCondition r = c;
  if (lines.size() == 1) {
    r.text += " and " + field + "=?";
    Bind(r, lines[0]);
  } else if (!lines.empty()) {
    AppendIn(r, field, lines);
  }
  return r;
}

SqlCondition AddLikeCondition(const SqlCondition& c, const std::string& field, const std::string& value) {
  if (Unchanged(c, field, value)) return c;
  SqlCondition r = c;
  r.text += " and " + field + " like ?";
  Bind(r, "%" + value + "%");
  return r;
}

SqlCondition AddInCondition(const SqlCondition& c, const std::string& field, const std::string& value) {
  if (Unchanged(c, field, value)) return c;
  std::vector<std::string> items;
  for (const std::string& s : SplitToList(value, ","))
    if (std::string t = Trim(s); !t.empty()) items.push_back(t);
  // A value of blanks and commas alone adds no condition rather than an empty list.
  if (items.empty()) return c;
  SqlCondition r = c;
  AppendIn(r, field, items);
  return r;
}

SqlCondition AddRangeCondition(const SqlCondition& c, const std::string& field, const std::string& value,
                               bool skipLengthCheck) {
  if (Unchanged(c, field, value)) return c;
  size_t tilde = value.find('~');
  if (tilde == std::string::npos) return AddEqualCondition(c, field, value);
  std::string lo = Trim(value.substr(0, tilde)), hi = Trim(value.substr(tilde + 1));
  SqlCondition r = c;
  if (!lo.empty()) {
    r.text += " and " + field + ">=?";
    Bind(r, lo);
  }
  if (!hi.empty()) {
    r.text += " and " + field + "<=?";
    Bind(r, hi);
    if (!skipLengthCheck) {
      r.text += " and length(" + field + ")=?";
      // Bound as an integer because length() yields one; SQLite would not find it equal to the
      // text '6'.
      r.params.push_back(DBParam{std::string(), static_cast<int64_t>(hi.size())});
    }
  }
  return r;
}

SqlCondition AddRangeConditionOrEqual(const SqlCondition& c, const std::string& field, const std::string& value) {
  if (Unchanged(c, field, value)) return c;
  SqlCondition r = c;
  size_t tilde = value.find('~');
  if (tilde == std::string::npos) {
    r.text += " and (" + field + "=? or " + field + "=? or " + field + "=?)";
    Bind(r, value);
    Bind(r, PrevYear(value));
    Bind(r, value.substr(0, 4));
    return r;
  }
  auto bound = [&](const std::string& b, const char* op) {
    std::string p = PrevYear(b);
    // A bound with no readable year is dropped whole even when it is not empty: "abcd~201912"
    // keeps just the upper term, with 201912 and 2018 bound.
    if (b.empty() || p.empty()) return;
    r.text += " and (" + field + op + "? or " + field + "=?)";
    Bind(r, b);
    Bind(r, p);
  };
  bound(Trim(value.substr(0, tilde)), ">=");
  bound(Trim(value.substr(tilde + 1)), "<=");
  return r;
}

}  // namespace ktrx
