// The program's resources by number: dialog templates, menus, strings.
#pragma once

#include <string>

#include "platform/templates.h"
#include "resources/ids.h"

// Dialog template by id; an empty template (id 0) when unknown.
const DialogTemplate& dialog_template(int id);
// Menu by id; an empty menu (id 0) when unknown.
const MenuTemplate& menu_template(int id);
// String resource by id; "" when unknown.
std::string load_string(int id);
