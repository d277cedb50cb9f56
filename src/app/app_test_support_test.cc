#include "app/app_test_support.h"

#include "frame/services.h"
#include "host/host.h"
#include "ktrx/host/servicelib.h"
#include "ktrx/module.h"
#include "util/encoding.h"

namespace ktrx::testing {

void InstallAppTestServices() {
  // Each time: a test that starts and stops the module in this process leaves the
  // library unregistered.
  SvrLibRegisterLibrary(u"velmora.ktrx", &GetServiceClass_50F165E61988);
}

void AppTest::SetUp() {
  InstallAppTestServices();
  root_ = std::make_unique<testing::TestRoot>();
}

void AppTest::TearDown() {
  ktrx::ClearServiceCache();
  host::ClearServiceCache();
  root_.reset();
}

}  // namespace ktrx::testing
