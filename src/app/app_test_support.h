// Test support of the domain-model tests: a temporary agency root with the
// module's services reachable by pseudo-URL, and a small in-memory stand-in of
// the host's list service.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "host/testing/test_root.h"

namespace ktrx::testing {

// Registers the test list service "ListService.svr" and the module's library.
void InstallAppTestServices();

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Root() const { return root_->root(); }
  testing::TestRoot& root() { return *root_; }

 private:
  std::unique_ptr<testing::TestRoot> root_;
};

}  // namespace ktrx::testing
