// The language filter and the event scripts as the windows and the output
// functions apply them.
#pragma once

#include <string>

struct nick_corr;

// filter.in over a text about to be shown, while the filter is on. A failing
// filter leaves the text and says so in the general window.
void filter_incoming(std::string& text);
// filter.out over a line or name about to be sent, while the filter is on.
void filter_outgoing(std::string& text);

// Runs the event scripts whose patterns occur in a text shown in rec's
// window; each result piece goes to the installed line handler as if typed
// there. A failing script is reported in that window.
void run_event_scripts(const std::string& text, nick_corr* rec);

// The command interpreter lives above this layer; start-up installs it here
// so script results can be executed.
using TypedLineHandler = void (*)(nick_corr* rec, std::string line);
void set_script_line_handler(TypedLineHandler handler);
