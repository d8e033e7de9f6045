// Connects the lower layers to the functions of the higher ones they must
// reach (a typed /JOIN opens a window, a script's result is executed as
// typed). Called once at start-up, before any worker thread runs.
#pragma once

void install_layer_hooks();
