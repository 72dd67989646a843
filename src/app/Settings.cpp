#include "app/Settings.h"

#include "app/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMetaType>
#include <QStandardPaths>
#include <QVariant>

#include <cstdio>
#include <limits>

namespace {

const char* const Organisation = "Osmwick";
const char* const Application = "Vantrel";

QString Escape(const QString& s, bool isName) {
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    const char16_t u = c.unicode();
    // The reader trims a name and skips a line that starts as a comment or
    // a section: such a first or last character of a name is escaped, so
    // the name reads back as it was.
    const bool edge =
        isName && u <= 0xFF &&
        ((c.isSpace() && (i == 0 || i == s.size() - 1)) || (i == 0 && (u == '#' || u == ';' || u == '[')));
    if (edge) out += QString::asprintf("\\x%02X", unsigned(u));
    else if (u == '\\') out += QLatin1String("\\\\");
    else if (u == '\n') out += QLatin1String("\\n");
    else if (u == '\r') out += QLatin1String("\\r");
    else if (u == '\t') out += QLatin1String("\\t");
    else if (u < 32 || u == 127 || (isName && u == '=')) out += QString::asprintf("\\x%02X", unsigned(u));
    else out += c;
  }
  return out;
}

int HexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// Undoes Escape; empty when the text holds a broken escape.
std::optional<QString> Unescape(QStringView s) {
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    // A backslash as the last character has nothing to escape, so the whole text is refused.
    if (++i >= s.size()) return std::nullopt;
    switch (s[i].unicode()) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        // Here i stands on the 'x', and both digits must lie inside the text. For "\x3D" i is 1,
        // the digits are at 2 and 3, and 3 * 16 + 13 = 61 gives '='.
        if (i + 2 >= s.size()) return std::nullopt;
        const int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += QChar(char16_t(hi * 16 + lo));
        // Skips the two digits; the loop's own step then moves on to the next character.
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

// A decimal 32-bit integer with an optional sign and nothing else.
std::optional<int> ParseInt(QStringView s) {
  s = s.trimmed();
  bool ok = false;
  const qlonglong v = s.toLongLong(&ok, 10);
  // The number is parsed as 64 bits and then checked against the int range, so 2147483648 is
  // refused rather than wrapped to a negative value.
  if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
  return int(v);
}

QSettings::Format TypedFormat() {
  // The static keeps the one registered format. Each further registerFormat call would use up
  // another of the few custom formats QSettings has.
  static const QSettings::Format format =
      QSettings::registerFormat(QStringLiteral("settings"), ReadTypedSettings, WriteTypedSettings);
  return format;
}

QString FileOverride;  // UseSettingsFile
QString ToldNotAFile;  // the store named on standard error as not a file, once

}  // namespace

bool ReadTypedSettings(QIODevice& device, QSettings::SettingsMap& map) {
  // The program writes a few hundred bytes; a file far larger is not ours
  // to parse at every access, so it reads as empty (the next write replaces it).
  const QByteArray bytes = device.read(SettingsFileLimit + 1);
  if (bytes.size() > SettingsFileLimit) return true;
  const QString all = QString::fromUtf8(bytes);
  for (QStringView line : QStringView(all).split(u'\n')) {
    if (line.endsWith(u'\r')) line.chop(1);
    const QStringView trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'#') || trimmed.startsWith(u';') || trimmed.startsWith(u'[')) continue;
    const qsizetype eq = line.indexOf(u'=');  // names escape their own '='
    // Drops lines without '=' and lines with nothing before it.
    if (eq <= 0) continue;
    const std::optional<QString> name = Unescape(line.left(eq).trimmed());
    if (!name || name->isEmpty()) continue;
    // Blanks are skipped only in front of the type tag. Those after "s:" belong to the string and
    // are kept.
    QStringView value = line.mid(eq + 1);
    while (!value.isEmpty() && (value.front() == u' ' || value.front() == u'\t')) value = value.mid(1);
    if (value.startsWith(u"i:")) {
      // When a name occurs twice, the last line that parses wins, because insert replaces the
      // earlier value. A value with neither tag is skipped.
      if (const std::optional<int> v = ParseInt(value.mid(2))) map.insert(*name, *v);
    } else if (value.startsWith(u"s:") && value.size() - 2 <= SettingsValueLimit) {
      if (const std::optional<QString> v = Unescape(value.mid(2))) map.insert(*name, *v);
    }
  }
  return true;  // unreadable lines are missing values, not a broken store
}

bool WriteTypedSettings(QIODevice& device, const QSettings::SettingsMap& map) {
  QString out;
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    const QVariant& v = it.value();
    out += Escape(it.key(), true);
    const int type = v.metaType().id();
    bool isInt = type == QMetaType::Int;
    // Other integer types are stored as integers when the value fits in 32 bits. An unsigned
    // 3000000000 does not, so it is written as "s:3000000000" and ReadSettingInt later finds no
    // integer under that name.
    if (type == QMetaType::UInt || type == QMetaType::LongLong || type == QMetaType::ULongLong ||
        type == QMetaType::Short || type == QMetaType::UShort) {
      bool ok = false;
      const qlonglong n = v.toLongLong(&ok);
      isInt = ok && n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max();
    }
    if (isInt) out += QStringLiteral("=i:") + QString::number(v.toInt());
    else out += QStringLiteral("=s:") + Escape(v.toString(), false);
    out += '\n';
  }
  const QByteArray bytes = out.toUtf8();
  return device.write(bytes) == bytes.size();
}

void InitSettingsStore() { (void)SettingsFormat(); }

void UseSettingsFile(const QString& path) { FileOverride = path; }

QSettings::Format SettingsFormat() {
  if (!FileOverride.isEmpty()) return TypedFormat();
#ifdef Q_OS_WIN
  return QSettings::NativeFormat;  // HKCU\Software\Osmwick\Vantrel, typed by the registry
#else
  return TypedFormat();
#endif
}

static QSettings OpenKey() {
  if (!FileOverride.isEmpty()) return QSettings(FileOverride, TypedFormat());
  return QSettings(SettingsFormat(), QSettings::UserScope, Organisation, Application);
}

// The text store's file, named without opening it: QSettings reads its file
// as it is made.
static QString StoreFile() {
  if (!FileOverride.isEmpty()) return FileOverride;
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
         QLatin1String(Organisation) + QLatin1Char('/') + QLatin1String(Application) + QStringLiteral(".settings");
}

// A FIFO at the store's name would block the start in QSettings' open until
// someone wrote into it, a device would be read or replaced: anything but a
// regular file (or none) reads as empty and is never written, and standard
// error says so once.
static bool StoreUsable() {
  if (SettingsFormat() == QSettings::NativeFormat) return true;  // the registry
  const QString file = StoreFile();
  if (KindOfPath(file) != PathKind::Other) return true;
  if (ToldNotAFile != file) {
    ToldNotAFile = file;
    std::fprintf(stderr, "vantrel: %s is not a regular file; settings are neither read from it nor stored\n",
                 QFile::encodeName(file).constData());
  }
  return false;
}

QString SettingsFileName() {
  if (SettingsFormat() != QSettings::NativeFormat) return StoreFile();
  return OpenKey().fileName();
}

bool SettingsKeyExists() {
  if (!StoreUsable()) return false;
  if (!FileOverride.isEmpty()) return QFile::exists(FileOverride);
#ifdef Q_OS_WIN
  QSettings parent(QStringLiteral("HKEY_CURRENT_USER\\Software\\Osmwick"), QSettings::NativeFormat);
  return parent.childGroups().contains(QLatin1String(Application), Qt::CaseInsensitive);
#else
  return QFile::exists(StoreFile());
#endif
}

std::optional<int> ReadSettingInt(const QString& name) {
  if (!SettingsKeyExists()) return std::nullopt;
  QSettings s = OpenKey();
  const QVariant v = s.value(name);
  // The type has to match exactly, with no conversion: a value stored as "s:5" is empty here, not
  // 5.
  if (s.status() != QSettings::NoError || v.metaType().id() != QMetaType::Int) return std::nullopt;
  return v.toInt();
}

std::optional<QString> ReadSettingString(const QString& name) {
  if (!SettingsKeyExists()) return std::nullopt;
  QSettings s = OpenKey();
  const QVariant v = s.value(name);
  if (s.status() != QSettings::NoError || v.metaType().id() != QMetaType::QString) return std::nullopt;
  return v.toString();
}

void WriteSettingInt(const QString& name, int value) {
  if (!StoreUsable()) return;
  QSettings s = OpenKey();
  s.setValue(name, value);
}

void WriteSettingString(const QString& name, const QString& value) {
  if (!StoreUsable()) return;
  QSettings s = OpenKey();
  s.setValue(name, value);
}

void DeleteSetting(const QString& name) {
  if (!SettingsKeyExists()) return;  // deleting never creates the key
  QSettings s = OpenKey();
  s.remove(name);
}

// The organisation's key (folder) goes too when nothing else is in it: a
// cleared program leaves nothing it made.
void ClearSettingsKey() {
#ifdef Q_OS_WIN
  if (FileOverride.isEmpty()) {
    {
      QSettings parent(QStringLiteral("HKEY_CURRENT_USER\\Software\\Osmwick"), QSettings::NativeFormat);
      parent.remove(QLatin1String(Application));
      if (!parent.allKeys().isEmpty() || !parent.childGroups().isEmpty()) return;
    }
    QSettings software(QStringLiteral("HKEY_CURRENT_USER\\Software"), QSettings::NativeFormat);
    software.remove(QLatin1String(Organisation));
    return;
  }
#endif
  if (!StoreUsable()) return;
  QString file;
  {
    QSettings s = OpenKey();
    file = s.fileName();
    s.clear();
    s.sync();
  }
  QFile::remove(file);
  QDir().rmdir(QFileInfo(file).path());  // only when empty
}
