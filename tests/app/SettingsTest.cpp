#include "app/Settings.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

QString SettingsFile() { return SettingsFileName(); }

// Opens the file through QSettings directly instead of the typed readers, so a test sees each
// stored key whatever its type. Sorting makes the result comparable with a fixed list.
QStringList StoredNames() {
  QSettings s(SettingsFile(), SettingsFormat());
  QStringList keys = s.allKeys();
  keys.sort();
  return keys;
}

class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSettingsStore();
    ClearSettingsKey();
  }
  void TearDown() override { ClearSettingsKey(); }
};

// Deleting a name from an absent store must leave it absent, so a harmless delete does not create
// an empty file.
TEST_F(SettingsStore, MissingKeyReadsNothingAndDeletingDoesNotCreateIt) {
  EXPECT_FALSE(SettingsKeyExists());
  EXPECT_FALSE(ReadSettingInt("DefaultFG").has_value());
  EXPECT_FALSE(ReadSettingString("CommPort").has_value());
  DeleteSetting("FontSize");
  EXPECT_FALSE(SettingsKeyExists());
}

// A read with the wrong type gives no value instead of converting: "5" stored as a string is not
// readable as the integer 5.
TEST_F(SettingsStore, IntegersAndStringsAreDistinct) {
  WriteSettingInt("DefaultFG", 4);
  WriteSettingString("CommPort", "5");
  EXPECT_TRUE(SettingsKeyExists());
  EXPECT_EQ(ReadSettingInt("DefaultFG"), 4);
  EXPECT_FALSE(ReadSettingString("DefaultFG").has_value());
  EXPECT_EQ(ReadSettingString("CommPort"), QString("5"));
  EXPECT_FALSE(ReadSettingInt("CommPort").has_value());
  // Overwriting with the other type changes the type.
  WriteSettingString("DefaultFG", "4");
  EXPECT_FALSE(ReadSettingInt("DefaultFG").has_value());
  DeleteSetting("CommPort");
  EXPECT_EQ(StoredNames(), QStringList{"DefaultFG"});
}

TEST_F(SettingsStore, ClearRemovesTheKeyAndANewWriteHoldsOnlyItsValue) {
  WriteSettingInt("FontIndex", 3);
  WriteSettingString("HostInfo", "board:23");
  ClearSettingsKey();
  EXPECT_FALSE(SettingsKeyExists());
  EXPECT_FALSE(QFile::exists(SettingsFile()));
  EXPECT_FALSE(ReadSettingInt("FontIndex").has_value());
  // If clearing had left anything cached, the old FontIndex or HostInfo would come back with this
  // write and show up in the list of names.
  WriteSettingInt("DefaultFG", 2);
  EXPECT_EQ(StoredNames(), QStringList{"DefaultFG"});
}

// Where the organisation's folder holds only this program's settings,
// clearing them takes it away too; anything else in it keeps it. (The
// registry's keys, on Windows, are checked by the window's test under Wine.)
TEST_F(SettingsStore, ClearLeavesNoEmptyOrganisationFolderBehind) {
  const QString folder = QFileInfo(SettingsFile()).path();
  WriteSettingInt("FontIndex", 3);
  ASSERT_TRUE(QFileInfo::exists(folder));
  ClearSettingsKey();
  EXPECT_FALSE(QFileInfo::exists(folder));

  QFile neighbour(folder + "/Other.settings");
  WriteSettingInt("FontIndex", 3);
  ASSERT_TRUE(neighbour.open(QIODevice::WriteOnly));
  neighbour.close();
  ClearSettingsKey();
  EXPECT_FALSE(SettingsKeyExists());
  EXPECT_TRUE(neighbour.exists());
  neighbour.remove();
  WriteSettingInt("FontIndex", 3);
  EXPECT_EQ(ReadSettingInt("FontIndex"), 3);
}

TEST_F(SettingsStore, StrangeStringsRoundTrip) {
  const QString texts[] = {
      "\"Courier New\", 0, 10, 8",
      "a=b\\c",
      "line1\nline2\r\n",
      "tab\there",
      "\x01\x7f",
      QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac"),
      "",
      "  padded  ",
      "s:i:5",
  };
  for (const QString& t : texts) {
    WriteSettingString("FontInfo", t);
    EXPECT_EQ(ReadSettingString("FontInfo"), t) << t.toStdString();
  }
  // The name contains the separator '=', so it has to be escaped in the file to come back whole.
  // The value is the smallest int, written as a subtraction because 2147483648 does not fit an int
  // literal.
  WriteSettingInt("Odd=Name", -2147483647 - 1);
  EXPECT_EQ(ReadSettingInt("Odd=Name"), -2147483647 - 1);
}

// Hand edits: what parses is read, what does not is simply missing.
TEST(TypedSettingsFormat, ReadsWhatParsesAndSkipsTheRest) {
  // Four entries are usable. The others fail on a non-number, a number beyond int, an unknown
  // escape, a missing type prefix, a missing '=' and an empty name. The last line also has no line
  // end, and its \\n is a backslash and an n in the file, which the parser turns into a real
  // newline.
  QByteArray text =
      "# written by hand\r\n"
      "[General]\n"
      "DefaultFG = i: 5 \r\n"
      "DimOption=i:abc\n"
      "FontIndex=i:99999999999\n"
      "LastUsed=i:-2\n"
      "FontInfo=s:\"Terminal\", 255, 9, 8\n"
      "Broken=s:bad\\q escape\n"
      "Untyped=7\n"
      "junk line without equals\n"
      "=i:3\n"
      "HostInfo=s:host:23\\n";
  QBuffer buffer(&text);
  buffer.open(QIODevice::ReadOnly);
  QSettings::SettingsMap map;
  ASSERT_TRUE(ReadTypedSettings(buffer, map));
  // The map is ordered by key, so the expected names are alphabetical and not in file order.
  EXPECT_EQ(map.keys(), (QStringList{"DefaultFG", "FontInfo", "HostInfo", "LastUsed"}));
  EXPECT_EQ(map["DefaultFG"].metaType().id(), QMetaType::Int);
  EXPECT_EQ(map["DefaultFG"].toInt(), 5);
  EXPECT_EQ(map["LastUsed"].toInt(), -2);
  EXPECT_EQ(map["FontInfo"].metaType().id(), QMetaType::QString);
  EXPECT_EQ(map["FontInfo"].toString(), "\"Terminal\", 255, 9, 8");
  EXPECT_EQ(map["HostInfo"].toString(), "host:23\n");
}

// Found by the settings reader's fuzz target: a name the reader made from
// escapes (a leading no-break space, a '#') was written as it was and then
// trimmed away or read as a comment. What the reader gives, the writer
// writes so that it reads back the same.
TEST(TypedSettingsFormat, NamesReadBackAsTheyWere) {
  QSettings::SettingsMap map;
  for (const QString& name : {QString::fromUtf8("\xc2\xa0lead"), QString(" lead"), QString("trail\t"), QString("#hash"),
                              QString(";semi"), QString("[section]"), QString("in # side"), QString("=")})
    map.insert(name, name.size());
  QByteArray text;
  QBuffer out(&text);
  out.open(QIODevice::WriteOnly);
  ASSERT_TRUE(WriteTypedSettings(out, map));
  QBuffer in(&text);
  in.open(QIODevice::ReadOnly);
  QSettings::SettingsMap again;
  ASSERT_TRUE(ReadTypedSettings(in, again));
  EXPECT_EQ(again, map) << text.constData();
}

TEST_F(SettingsStore, HandEditedFileIsReadThroughTheStore) {
  WriteSettingInt("DimOption", 1);  // creates the file
  QFile f(SettingsFile());
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write("DefaultFG=s:4\nFontIndex=garbage\nCommPort=s:/dev/ttyUSB0:115200\n");
  f.close();
  EXPECT_EQ(ReadSettingInt("DimOption"), 1);
  // The appended line holds 4 as a string, so the integer read finds nothing.
  EXPECT_FALSE(ReadSettingInt("DefaultFG").has_value());
  EXPECT_FALSE(ReadSettingInt("FontIndex").has_value());
  EXPECT_EQ(ReadSettingString("CommPort"), QString("/dev/ttyUSB0:115200"));
}

// A damaged or foreign file far larger than the program writes is not
// parsed at each access, and overlong strings are missing values.
TEST_F(SettingsStore, OversizedFilesAndValuesAreIgnored) {
  WriteSettingInt("DimOption", 1);  // creates the file
  QFile f(SettingsFile());
  ASSERT_TRUE(f.open(QIODevice::Append));
  // One character over the limit makes the value missing, while the next line, exactly at the
  // limit, is still read in full.
  f.write("CommPort=s:" + QByteArray(SettingsValueLimit + 1, 'x') + "\n");
  f.write("HostInfo=s:" + QByteArray(SettingsValueLimit, 'y') + "\n");
  f.close();
  EXPECT_EQ(ReadSettingInt("DimOption"), 1);
  EXPECT_FALSE(ReadSettingString("CommPort").has_value());
  EXPECT_EQ(ReadSettingString("HostInfo"), QString(SettingsValueLimit, 'y'));

  ASSERT_TRUE(f.open(QIODevice::Append));
  // Each filler line is a comment of 81 bytes, so the file grows past its limit without adding a
  // setting. DimOption, readable a moment ago, then goes missing because of the file's size alone.
  const QByteArray filler = "# " + QByteArray(78, '-') + "\n";
  while (f.size() <= SettingsFileLimit) f.write(filler);
  f.close();
  EXPECT_FALSE(ReadSettingInt("DimOption").has_value());
  // The next write replaces it with what the program keeps.
  WriteSettingInt("DefaultFG", 3);
  // So small a size shows that the filler and the long strings were dropped and not carried over
  // into the new file.
  EXPECT_LT(QFile(SettingsFile()).size(), 100);
  EXPECT_EQ(ReadSettingInt("DefaultFG"), 3);
}

// Settings written by one run of the program are read by the next: this
// binary runs again as a second process (the disabled test below) on the
// same settings folder.
QString SettingsHome() {
  // <home>/Osmwick/Vantrel.settings
  return QFileInfo(QFileInfo(SettingsFile()).path()).path();
}

// Runs the disabled test in a child process and returns its "VALUE " lines, prefix removed and
// each closed with ';', which is the form DescribeStore produces. The mode and the settings
// location travel in the environment; VANTREL_TEST_SETTINGS_FILE makes the child's main use this
// process's file instead of a temporary one of its own.
QString RunSecondProcess(const QString& mode) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VANTREL_SETTINGS_CHILD", mode);
  env.insert("VANTREL_SETTINGS_HOME", SettingsHome());
  env.insert("XDG_CONFIG_HOME", SettingsHome());
  env.insert("VANTREL_TEST_SETTINGS_FILE", SettingsFile());
  p.setProcessEnvironment(env);
  p.start(QCoreApplication::applicationFilePath(),
          {"--gtest_also_run_disabled_tests", "--gtest_filter=SettingsSecondProcess.DISABLED_Run"});
  EXPECT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  QString values;
  // Windows ends the child's lines in CR LF.
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).remove('\r').split('\n'))
    if (line.startsWith("VALUE ")) values += line.mid(6) + ';';
  return values;
}

const char* const Names[] = {"FontIndex", "FontInfo", "DefaultFG", "DimOption", "CommPort", "HostInfo", "LastUsed"};

// Tries the integer first and then the string; as a value answers to one type only, the text
// records the type as well as the value.
QString DescribeStore() {
  QString out;
  for (const char* n : Names) {
    // The string branch passes both arguments in one arg call, so a '%' sequence inside a stored
    // value is not taken for a placeholder.
    if (auto i = ReadSettingInt(n)) out += QString("%1=int %2;").arg(n).arg(*i);
    else if (auto s = ReadSettingString(n)) out += QString("%1=string %2;").arg(n, *s);
    else out += QString("%1=missing;").arg(n);
  }
  return out;
}

// Follows the order of Names and the values of WriteSample. HostInfo is missing because the sample
// never writes it.
const QString Expected =
    "FontIndex=int 0;FontInfo=string \"Lucida Console\", 0, 12, 9;DefaultFG=string 4;DimOption=int 2;"
    "CommPort=string 115200;HostInfo=missing;LastUsed=int 1;";

void WriteSample() {
  WriteSettingInt("FontIndex", 0);
  WriteSettingString("FontInfo", "\"Lucida Console\", 0, 12, 9");
  WriteSettingString("DefaultFG", "4");  // a string that looks like a number stays a string
  WriteSettingInt("DimOption", 2);
  WriteSettingString("CommPort", "115200");
  WriteSettingInt("LastUsed", 1);
}

// The "write" run prints no values, hence the empty result. Clearing before the second half
// ensures that the child reads what this process wrote and not its own earlier output.
TEST_F(SettingsStore, TypesSurviveARestart) {
  // Written by the second process, read here.
  EXPECT_EQ(RunSecondProcess("write").toStdString(), "");
  EXPECT_EQ(DescribeStore().toStdString(), Expected.toStdString());
  // Written here, read by the second process.
  ClearSettingsKey();
  WriteSample();
  EXPECT_EQ(RunSecondProcess("read").toStdString(), Expected.toStdString());
}

// Deliberately outside the SettingsStore fixture, whose clearing would erase the data shared with
// the parent. It is disabled because it needs the mode set by RunSecondProcess and fails without
// it.
TEST(SettingsSecondProcess, DISABLED_Run) {
  const QByteArray mode = qgetenv("VANTREL_SETTINGS_CHILD");
  ASSERT_FALSE(mode.isEmpty());
  QSettings::setPath(SettingsFormat(), QSettings::UserScope, qEnvironmentVariable("VANTREL_SETTINGS_HOME"));
  if (mode == "write") WriteSample();
  if (mode == "read") {
    // Splitting at ';' works because no sample value contains one.
    for (const QString& part : DescribeStore().split(';', Qt::SkipEmptyParts))
      std::printf("VALUE %s\n", part.toUtf8().constData());
  }
}

// On every platform the tests have a store of their own (on Windows the
// user's store is the registry, which XDG_CONFIG_HOME does not move).
TEST(SettingsStoreOfTheTests, IsNotTheUsersStore) {
  // Only the name of the user's store is asked for; nothing is read from it or written to it.
  const QString users = QSettings(QSettings::NativeFormat, QSettings::UserScope, "Osmwick", "Vantrel").fileName();
  EXPECT_NE(SettingsFileName(), users);
  EXPECT_TRUE(SettingsFileName().startsWith(QDir::tempPath())) << SettingsFileName().toStdString();
}

}  // namespace
