// Stored lists (server, notify, preferred channels) in combination boxes.
#pragma once

#include <string>

#include "platform/platform.h"

// Fills combo box `id` of `dlg` from a blank-separated list; the first item
// becomes the entry text.
void insert_list_items(HWND dlg, int id, const std::string& value);
// The items of combo box `id`, each followed by one blank.
std::string string_list_items(HWND dlg, int id);
