// Application-defined window messages and their sub-codes.
#pragma once

#include "platform/platform.h"

enum : ULONG {
  UM_NICKLIST = 621,       // mp1 NICK_*, mp2 nickname (or "old new")
  UM_SETITEMTEXT = 624,    // mp1 dialog item id, mp2 its new text
  UM_OPENCHAT = 640,       // mp2 a formatted private message
  UM_DCCCHAT_OFFER = 724,  // offer waits in the hand-over slots
  UM_SETTITLE = 728,       // mp2 the title text after the conversation's name
  UM_DCCSEND_OFFER = 912,  // offer waits in the hand-over slots
  UM_SERVER_LOST = 913,    // the reader has lost the server
};

// mp1 of the messages whose receiver does not read it.
inline constexpr MPARAM kParamNotRead = 622;
// mp1 of UM_OPENCHAT for a message read back by a replay: it is shown
// without event scripts, so nothing it shows can send a line.
inline constexpr MPARAM kOpenChatReplayed = 625;
// mp1 of UM_SETTITLE when mp2 is the whole title, not what follows the name.
inline constexpr MPARAM kTitleWhole = 626;

enum : int {
  NICK_DELETE = 622,
  NICK_ADD = 623,
  NICK_CHANGE = 751,
};
