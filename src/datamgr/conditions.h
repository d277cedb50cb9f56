// The condition builders of the data managers. A condition is the text of a where
// clause built so far (field names, operators and "?" places only) with the values
// bound to those places. Every builder leaves the condition as it is when the
// incoming text, the field name or the value is empty, so callers start from a
// fixed clause such as " where 1=1".
#pragma once

#include <string>
#include <vector>

#include "ktrx/host/db.h"
#include "util/strings.h"

namespace ktrx {

struct SqlCondition {
  std::string text;
  DBParams params;
};

// One line: " and f=?"; several lines: " and f in (?,?,...)".
SqlCondition AddEqualCondition(const SqlCondition& c, const std::string& field, const std::string& value);
// " and f like ?" with "%value%".
SqlCondition AddLikeCondition(const SqlCondition& c, const std::string& field, const std::string& value);
// Comma-separated (trimmed, blanks dropped): " and f in (?,...)".
SqlCondition AddInCondition(const SqlCondition& c, const std::string& field, const std::string& value);
// "from~to": " and f>=?", " and f<=?" and, unless skipped, " and length(f)=?" with
// the length of the upper bound (a range without an upper bound adds no length
// test). Without "~" it is AddEqualCondition.
SqlCondition AddRangeCondition(const SqlCondition& c, const std::string& field, const std::string& value,
                               bool skipLengthCheck);
// As AddRangeCondition, each bound also admitting its previous year:
// " and (f>=? or f=?)", " and (f<=? or f=?)"; a single value:
// " and (f=? or f=? or f=?)" with the value, its previous year and its first four
// characters.
SqlCondition AddRangeConditionOrEqual(const SqlCondition& c, const std::string& field, const std::string& value);

// The first four characters read as an integer, minus one; empty when they are no
// number.
std::string PrevYear(const std::string& text);

}  // namespace ktrx
