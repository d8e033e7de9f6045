// Tells the user when the settings file was made private because it holds a
// password, or that it could not be.
#pragma once

#include "settings/settings_file.h"

inline constexpr const char* kSettingsMadePrivate =
    "quorvi.ini holds a password, so it is now readable by you only";
inline constexpr const char* kSettingsNotPrivate =
    "quorvi.ini holds a password, but others may still read it: its permissions could not be "
    "changed";

// One line in the general window (main thread) for a file that was or could
// not be made private; nothing when the file was left as it was. Rewrites keep a file
// with a password private, so the line comes at most once a run unless
// someone opens the file up again meanwhile.
void report_settings_privacy(SettingsPrivacy privacy);
