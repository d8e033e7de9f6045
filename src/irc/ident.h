// The ident responder on TCP port 113.
#pragma once

// Starts the responder thread and records its id in ident_thread_id.
// Main thread; called when ident_thread_id is 0.
void start_ident_responder();
