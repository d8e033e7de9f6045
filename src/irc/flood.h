// CTCP flood control: refuses CTCP requests for a while when too many
// arrive too fast. Configured by the FLOOD command (irc/flood_settings.h).
#pragma once

// 1 when the current CTCP request must be refused, 0 when it may be handled.
// Counts the request; announces the start of a refusal period once, in the
// general window. Reader thread.
int check_ctcp_flood();

// Clears the counter and both times, as at start-up.
void reset_ctcp_flood_for_tests();
