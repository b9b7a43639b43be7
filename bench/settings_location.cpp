/*
 * Makes the two paths of a settings location, side by side in one folder. The default folder is
 * wrenmail under the platform's generic configuration location.
 */
#include "settings_location.h"

#include <QStandardPaths>

SettingsLocation SettingsLocationIn(const QString& folder) {
  return SettingsLocation{folder + QStringLiteral("/mailbench.ini"),
                          folder + QStringLiteral("/mailbench.key")};
}

SettingsLocation DefaultSettingsLocation() {
  return SettingsLocationIn(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                            QStringLiteral("/wrenmail"));
}
