/*
 * Defines the three atomic CTCP flood-control limits the header declares.
 */
#include "irc/flood_settings.h"

std::atomic<int> maxctcpcount{0};
std::atomic<int> maxctcpint{0};
std::atomic<int> restorectcpint{0};
