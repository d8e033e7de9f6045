// Bringing the program up and the invisible main window.
#pragma once

#include "platform/platform.h"
#include "settings/settings_file.h"

// Non-window start-up: first a settings file holding a password is made
// private (what came of that is returned, for the general window to tell
// once it exists), then buffers, history, script table, behaviour settings.
SettingsPrivacy init_startup();
// How the program was asked to run.
enum class Session {
  Normal,  // connects at start-up when auto_connect is on
  Replay,  // "--replay": plays debug.log back and never connects at
           // start-up; the user may still connect from the menu
};
// The session the command line asks for.
Session session_from_args(int argc, char** argv);

// Window start-up: font and colours, the general window, the first record
// of the registry, the automatic connection (in a normal session).
void init_general(HWND main_window, Session session = Session::Normal);
// The main window's procedure: lost connections (no automatic reconnection
// while a replay plays), DCC offers, nick-list changes for all channels,
// quitting.
MRESULT MyWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT ProdInfoDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// What the command line asks for once start-up is done: a replay session
// posts the replay command (287) to the general window.
void post_startup_commands(int argc, char** argv);
// The whole program; returns the exit code.
int quorvi_main(int argc, char** argv);
