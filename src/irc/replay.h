// The protocol replay: the server lines recorded in debug.log go back
// through the incoming dispatcher, on a thread of their own, and show as
// they showed when they were received. A replay only shows: nothing it
// dispatches is answered, accepted or sent, so the live connection (if
// any) never hears of the recorded session.
#pragma once

#include <cstddef>

// debug.log is read in pieces of at most this many bytes, the line feed
// included: a longer line reaches the dispatcher in several pieces.
inline constexpr std::size_t kReplayPieceMax = 253;

// The thread body. Replays debug.log as it stood when it was opened: in
// logging state 2 the dispatcher appends every line it is handed to that
// very file, replayed lines included, and reading those additions would
// never end. Without a debug.log it ends at once. Each line goes to the
// dispatcher as a replayed one, and the thread is marked as replaying
// while it runs.
void print_tester();

// True while any replay runs. The main window starts no automatic
// connection meanwhile.
bool replay_playing();

// True on a thread that is replaying. Whatever such a thread would send
// (the result of an event script run on a replayed line, say) is dropped by
// the command interpreter: only the replay's own lines come from it, so a
// live line on the reader or the main thread is never affected.
bool replaying_on_this_thread();

// Starts print_tester on a worker thread; returns the thread's id, 0 when
// none could be started. Any thread; any number may run at once.
int start_replay();

// True once no replay is running; false after timeout_ms. Handles the main
// thread's events meanwhile, since a replay may be waiting on the main
// thread (output, message boxes). Main thread; for tests and for anyone who
// must not let a replay outlive what it uses.
bool wait_replay_done(int timeout_ms);
