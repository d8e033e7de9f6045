// Test main for every test program: window tests run under Qt's offscreen
// platform, so no display is needed (the in-memory backend needs none).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/platform.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!platform_init(argc, argv)) return 1;
  const int rc = RUN_ALL_TESTS();
  platform_shutdown();
  return rc;
}
