// Settings store: a few named, typed values under the per-user key
// Osmwick/Vantrel. Every call opens a fresh QSettings and closes it again;
// nothing is cached. Integers and strings stay distinct across restarts.
//
// Windows keeps them in the registry (HKCU\Software\Osmwick\Vantrel). Other
// systems use a small text file of our own format, Osmwick/Vantrel.settings
// in the user's configuration folder, one value per line:
//   Name=i:123        32-bit integer
//   Name=s:text       string; \\ \n \r \t and \xHH escapes
// Blank lines and lines starting with '#', ';' or '[' are ignored; a line
// that does not parse (hand edits) is simply missing.
// A store file that is there and is not a regular file (a FIFO, a device, a
// folder, through links) reads as empty and is never replaced; standard
// error says so once.
#pragma once
#include <QSettings>
#include <QString>
#include <optional>

// Registers the typed settings format; called once before any access (the
// other calls do it too when needed).
void InitSettingsStore();
// The format every access uses.
QSettings::Format SettingsFormat();
// Points every access at this file, in the text format, instead of the
// user's store: the tests' own settings on every platform (on Windows the
// store is otherwise the registry). Empty: the user's store.
void UseSettingsFile(const QString& path);
// The file (or registry path) that accesses open.
QString SettingsFileName();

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

// The text format's reader ignores a file larger than SettingsFileLimit
// bytes and string values longer than SettingsValueLimit characters.
constexpr qint64 SettingsFileLimit = 64 * 1024;
constexpr qsizetype SettingsValueLimit = 1024;

// The codec of the text format, for tests of hand-edited files.
bool ReadTypedSettings(QIODevice& device, QSettings::SettingsMap& map);
bool WriteTypedSettings(QIODevice& device, const QSettings::SettingsMap& map);
