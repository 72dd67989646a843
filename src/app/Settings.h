// Settings store: a few named, typed values under the per-user key
// Osmwick/Vantrel. Every call opens a fresh QSettings and closes it again;
// nothing is cached. Integers and strings stay distinct across restarts.
#pragma once
#include <QString>
#include <optional>

// Registers the typed settings format; called once before any access.
void InitSettingsStore();

bool SettingsKeyExists();
// Reads: empty when the key or value is missing or of the other type.
std::optional<int> ReadSettingInt(const QString& name);
std::optional<QString> ReadSettingString(const QString& name);
// Writes create the key when missing; failures are ignored.
void WriteSettingInt(const QString& name, int value);
void WriteSettingString(const QString& name, const QString& value);
void DeleteSetting(const QString& name);
// Deletes the whole key with all its values.
void ClearSettingsKey();
