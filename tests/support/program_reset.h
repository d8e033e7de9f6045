// Puts the program's shared state back to how start-up leaves it, so each
// test starts from nothing. Threads are the caller's: none may still run.
#pragma once

// The conversation registry forgets every record (they stay allocated).
void reset_registry();
// Window handles, behaviour settings, appearance, the window list and its
// position, the flood limits and counter, and the ignore list.
void reset_program_state();
// The CTCP flood counter and both its times.
void reset_ctcp_flood();
// Empties the ignore list.
void reset_ignore_list();
