// Placeholder until the ident responder is written: nothing is started.
#include "irc/ident.h"

void start_ident_responder() {}
