/*
 * Defines the three program-wide state groups, each starting from its member defaults.
 */
#include "conversation/program_state.h"

WindowHandles window_handles;
BehaviourSettings behaviour;
Appearance appearance;
