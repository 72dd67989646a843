// Test entry: a headless application object and a private settings store
// per test process, so no test touches the user's real settings.
#ifdef VANTREL_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif
#include "HookGuard.h"
#include "app/Settings.h"
#include "screen/InstallPixels.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

// Every test starts from the hooks the process began with.
class RestoreHooks : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { guard.emplace(); }
  void OnTestEnd(const ::testing::TestInfo&) override { guard.reset(); }
  std::optional<HookGuard> guard;
};

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs the binary outside CTest's environment.
  if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir settingsHome;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsHome.path()));
  TestApplication app(argc, argv);
  // The store of this process (or of the parent that started it as its
  // second process), never the user's, whatever the platform.
  const char* given = std::getenv("VANTREL_TEST_SETTINGS_FILE");
  UseSettingsFile(given ? QString::fromLocal8Bit(given) : settingsHome.filePath("Osmwick/Vantrel.settings"));
  TestApplication::setOrganizationName("Osmwick");
  TestApplication::setApplicationName("Vantrel");
  // Every test draws as the window does; a test of the headless answers
  // empties the table (HookGuard puts it back).
  InstallPixels();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new RestoreHooks);
  return RUN_ALL_TESTS();
}
