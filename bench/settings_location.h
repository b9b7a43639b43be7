// Where mailbench keeps its settings: one INI file in the user's
// configuration folder, and beside it the key that protects the POP3
// password, in a file of its own that only the user can read.
#pragma once

#include <QString>

struct SettingsLocation {
  QString settingsFile;
  QString keyFile;
};

// $XDG_CONFIG_HOME/wrenmail (or ~/.config/wrenmail): mailbench.ini and
// mailbench.key.
SettingsLocation DefaultSettingsLocation();
SettingsLocation SettingsLocationIn(const QString& folder);
