// Quorvi: start-up lives in shell/; this placeholder starts the window
// system and the empty message loop until the shell lands.
#include "platform/platform.h"

int main(int argc, char** argv) {
  if (!platform_init(argc, argv)) return 1;
  const int rc = run_message_loop();
  platform_shutdown();
  return rc;
}
