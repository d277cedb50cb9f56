/*
 * Checks the service table's size, fixed positions and unique names, then registers and removes it
 * in the real registry.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "rest/rest_services.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

TEST(RestServices, RegisterAndUnregisterTheWholeTable) {
  const auto& table = RestServiceTable();
  ASSERT_EQ(table.size(), 30u);
  EXPECT_STREQ(table.front().name, "KTRXApp.svr");
  EXPECT_STREQ(table[15].name, "currentCompany.svr");
  EXPECT_STREQ(table.back().name, "GetSbztInfo.svr");
  std::set<std::string> names;
  // Lowered first, so two names that differ in case alone would count as one and fail the test.
  for (const RestServiceEntry& e : table) names.insert(AsciiLower(e.name));
  EXPECT_EQ(names.size(), 30u);

  RegisterRestServices();
  for (const RestServiceEntry& e : table) {
    const TServerClassRec* rec = FindServiceClass(e.name);
    ASSERT_NE(rec, nullptr) << e.name;
    // Compares the low byte alone; higher bits are ignored.
    EXPECT_EQ(rec->CreateWithParams & 0xFF, 1) << e.name;
  }
  // Leaves the table's names unregistered for whatever runs next in this process.
  UnregisterRestServices();
  for (const RestServiceEntry& e : table) EXPECT_EQ(FindServiceClass(e.name), nullptr) << e.name;
}

}  // namespace
}  // namespace ktrx
