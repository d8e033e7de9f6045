// Bringing the program up and the invisible main window.
#pragma once

#include "platform/platform.h"

// Non-window start-up: buffers, history, script table, behaviour settings.
void init_startup();
// Window start-up: font and colours, the general window, the first record
// of the registry, the automatic connection.
void init_general(HWND main_window);
// The main window's procedure: lost connections, DCC offers, nick-list
// changes for all channels, quitting.
MRESULT MyWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT ProdInfoDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// What the command line asks for once start-up is done: "--replay" posts
// the replay command (287) to the general window.
void post_startup_commands(int argc, char** argv);
// The whole program; returns the exit code.
int quorvi_main(int argc, char** argv);
