#include "ui/settings_privacy.h"

#include <string>

#include "conversation/output.h"
#include "conversation/registry.h"

void report_settings_privacy(SettingsPrivacy privacy) {
  if (privacy == SettingsPrivacy::Unchanged) return;
  const char* line =
      privacy == SettingsPrivacy::Tightened ? kSettingsMadePrivate : kSettingsNotPrivate;
  // No event scripts: the line is the program's own, not the server's. Sent,
  // not posted: the rows of the wrapped line go in together, with no line
  // from the reader thread between them.
  print_user_msg(1, nick_corr_head.load(), std::string(line) + "\n");
}
