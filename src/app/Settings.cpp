// Placeholder until the settings store lands.
#include "app/Settings.h"

void InitSettingsStore() {}
bool SettingsKeyExists() { return false; }
std::optional<int> ReadSettingInt(const QString&) { return std::nullopt; }
std::optional<QString> ReadSettingString(const QString&) { return std::nullopt; }
void WriteSettingInt(const QString&, int) {}
void WriteSettingString(const QString&, const QString&) {}
void DeleteSetting(const QString&) {}
void ClearSettingsKey() {}
