// quorvi.ini in the working directory: key=value lines, keys compared
// without letter case. Every read sees the file as it is at that moment
// (including hand edits); every write rewrites it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Passwords: while the file holds one of these keys with a value that is not
// blanks only, the file is readable and writable by its owner alone. Every
// rewrite whose new content holds one gives the new file that mode from the
// moment it exists; a rewrite without one keeps the file's mode as it was.
inline constexpr const char* kSecretKeys[] = {"server_password", "sasl_password"};
bool holds_secret(std::string_view content);

// What a rewrite or secure_settings_file did to the file's mode.
enum class SettingsPrivacy {
  Unchanged,      // no password in it, or nobody else could read it anyway
  Tightened,      // a password was readable by others; now it is not
  TightenFailed,  // a password is readable by others and that could not change
};
// At start-up: a settings file holding a password (typed in by hand, or from
// before passwords were kept private) loses its group and other permissions.
SettingsPrivacy secure_settings_file();

// 1 when the key was found: `value` gets its value (" " for an empty value).
// 0 when the key is absent: `value` becomes " ". 0 without touching `value`
// when the file cannot be opened.
int read_ini(std::string_view key, std::string& value);
// 0 when the file was rewritten with key=value; 1 when the file (or the
// temporary file beside it) cannot be opened: then nothing changed. Never
// creates a missing settings file. `privacy`, when given, tells whether the
// rewrite had to make the file private.
int write_ini(std::string_view key, std::string_view value, SettingsPrivacy* privacy = nullptr);

// Several keys in one rewrite: the file ends as the same write_ini calls in
// the same order would leave it, with one flush to disk instead of one per
// key. 0 when rewritten; 1 when the file cannot be opened: then none of the
// keys is written.
struct IniSetting {
  std::string key;
  std::string value;
};
int write_ini_batch(const std::vector<IniSetting>& settings, SettingsPrivacy* privacy = nullptr);

// The two operations on a settings file's content in memory, as read_ini
// and write_ini apply them to the file.
int find_setting(std::string_view content, std::string_view key, std::string& value);
std::string with_setting(const std::string& content, std::string_view key, std::string_view value);

// The settings file's name, relative to the working directory.
inline constexpr const char* kSettingsFile = "quorvi.ini";
