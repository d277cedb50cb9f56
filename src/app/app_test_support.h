// Test support of the domain-model tests: a temporary agency root with the
// module's services reachable by pseudo-URL (the host's own services, such as
// the list service, come with the host library).
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "host/testing/test_root.h"

namespace ktrx::testing {

// Makes the module's services (linked into the test) reachable as "velmora.ktrx".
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
