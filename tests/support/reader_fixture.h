// Conversation windows whose test starts the server reader itself: the
// connection globals as no connection left them, the ident responder counted
// as running, message boxes answered OK, and every reader stopped at the end.
#pragma once

#include <string>
#include <vector>

#include "support/ui_fixture.h"

class ReaderConversationTest : public ConversationTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The lines the dispatcher was handed, as logging state 2 writes them to
  // debug.log.
  std::vector<std::string> dispatched();
};
