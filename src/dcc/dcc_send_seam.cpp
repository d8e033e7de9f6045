// Placeholder until the DCC send is written: nothing is offered.
#include "dcc/dcc_send.h"

int auto_dcc_send(std::string_view, std::string_view) {
  return 0;
}
