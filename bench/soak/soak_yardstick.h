// A fixed piece of work timed in the driver while the program works, so
// that the program's CPU per line can be set against what the machine gave
// the same work at the same time: a machine shared with other jobs runs
// the same code faster or slower from one minute to the next.
#pragma once

namespace soak {

// Runs the work once; the CPU seconds this thread spent on it.
double yardstick_run();

}  // namespace soak
