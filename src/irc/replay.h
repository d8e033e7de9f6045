// The protocol replay: the server lines recorded in debug.log go back
// through the incoming dispatcher, on a thread of their own, as if they had
// just been received.
#pragma once

#include <cstddef>

// debug.log is read in pieces of at most this many bytes, the line feed
// included: a longer line reaches the dispatcher in several pieces.
inline constexpr std::size_t kReplayPieceMax = 253;

// The thread body. Replays debug.log as it stood when it was opened: in
// logging state 2 the dispatcher appends every line it is handed to that
// very file, replayed lines included, and reading those additions would
// never end. Without a debug.log it ends at once.
void print_tester();

// Starts print_tester on a worker thread; returns the thread's id, 0 when
// none could be started. Any thread; any number may run at once.
int start_replay();

// True once no replay is running; false after timeout_ms. Handles the main
// thread's events meanwhile, since a replay may be waiting on the main
// thread (output, message boxes). Main thread; for tests and for anyone who
// must not let a replay outlive what it uses.
bool wait_replay_done(int timeout_ms);
