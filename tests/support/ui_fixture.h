// A program with its general window and main window, for tests that show
// text in conversation windows or open new ones.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversation/registry.h"
#include "platform/platform.h"
#include "support/program_reset.h"
#include "support/temp_dir.h"

// Messages the recording main window has received.
struct RecordedMessage {
  ULONG msg;
  MPARAM mp1;
  std::string text;  // mp2 as text when the message carried one
};
std::vector<RecordedMessage> recorded_main_messages();
void clear_recorded_main_messages();

// Closes every window, forgets every record and setting and clears every
// test hook, so the next test starts from nothing. Threads are the caller's.
void close_program_for_tests();

// Handles events until a line of rec's window holds `needle`.
bool wait_shown(const nick_corr* rec, const std::string& needle, int timeout_ms = 5000);

class ConversationTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The lines shown in a conversation's list box (after handling queued
  // messages).
  std::vector<std::string> shown(const nick_corr* rec);
  std::vector<std::string> shown_general() { return shown(general); }
  // Handles queued messages until `count` lines show in rec's window.
  bool wait_lines(const nick_corr* rec, std::size_t count, int timeout_ms = 5000);

  TempWorkDir dir;
  nick_corr* general = nullptr;
  int beeps_before = 0;
};
