// CTCP flood-control settings, set by the FLOOD command and read by the
// flood check on the reader thread. All 0 at start-up (no request refused);
// never stored in the settings file.
#pragma once

#include <atomic>

// A flood is declared when more requests than this are counted.
extern std::atomic<int> maxctcpcount;
// Length of the counting window, seconds.
extern std::atomic<int> maxctcpint;
// Length of the refusal period after a flood, seconds.
extern std::atomic<int> restorectcpint;
