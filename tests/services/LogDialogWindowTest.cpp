#include "app/InstallWindow.h"
#include "app/Messages.h"
#include "app/StartUp.h"
#include "app/Window.h"
#include "services/LogDialog.h"
#include "services/LogFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs act on the modal widget of type T once it is open (from inside the
// modal loop that opened it).
template <class T>
void WhenOpen(std::function<void(T*)> act) {
  // The timer fires once an event loop runs, and queues itself again until a widget of type T is
  // the active modal one. The lambda holds its own copy of act, but variables that act captures by
  // reference must outlive the wait.
  QTimer::singleShot(0, [act] {
    if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) act(w);
    else WhenOpen<T>(act);
  });
}

class LogDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSession();
    ASSERT_TRUE(dir.isValid());
    StartFolder = dir.path();
    InstallWindow();
  }
  void TearDown() override { ResetAll(); }
  QTemporaryDir dir;
};

TEST_F(LogDialog, FiltersSuffixAndOverwriteConfirmation) {
  QFileDialog dialog;
  SetUpLogDialog(dialog, dir.path());
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(dialog.nameFilters(), QStringList({"Text Files (*.txt)", "Basic Files (*.bas)", "All Files (*)"}));
  EXPECT_EQ(dialog.defaultSuffix(), "txt");
  EXPECT_EQ(dialog.directory().absolutePath(), dir.path());
  EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
}

TEST_F(LogDialog, TheMenuChoosesAFileAndConfirmsOverwriting) {
  QString startedIn;
  WhenOpen<QFileDialog>([&](QFileDialog* d) {
    startedIn = d->directory().absolutePath();
    d->selectFile("session");
    static_cast<QDialog*>(d)->accept();  // QFileDialog::accept, through the public slot
  });
  Item2Click(true);
  EXPECT_EQ(startedIn, dir.path());
  ASSERT_TRUE(LoggingOn);
  EXPECT_EQ(LastLogFile, dir.filePath("session.txt"));
  LogPlainByte('A');
  Item2Click(true);
  ASSERT_EQ(QFile(dir.filePath("session.txt")).size(), 1);

  // The same name again: the dialog asks before replacing it.
  bool asked = false;
  WhenOpen<QFileDialog>([&](QFileDialog* d) {
    d->selectFile("session.txt");
    // Queued before accept, which opens the question and waits there for its answer.
    WhenOpen<QMessageBox>([&](QMessageBox* box) {
      asked = true;
      box->button(QMessageBox::Yes)->click();
    });
    static_cast<QDialog*>(d)->accept();  // QFileDialog::accept, through the public slot
  });
  Item2Click(true);
  EXPECT_TRUE(asked);
  ASSERT_TRUE(LoggingOn);
  Item2Click(true);
  // The file held one byte from the first log and nothing was logged since, so zero shows that it
  // was emptied.
  EXPECT_EQ(QFile(dir.filePath("session.txt")).size(), 0);

  WhenOpen<QFileDialog>([](QFileDialog* d) { d->reject(); });
  Item2Click(true);
  EXPECT_FALSE(LoggingOn);
}

// A typed name holding '"' is refused with a box, and the dialog stays open:
// Qt's dialog would take it as quoted names and save under a part of it.
// The log's dialog and the one every other save uses (here the XMODEM
// receive's).
TEST_F(LogDialog, ANameTheDialogWouldSplitIsRefusedAndNothingIsWritten) {
  const QString name = QStringLiteral("sp ace 'q\"$(touch X);x.bas");
  for (const bool log : {true, false}) {
    SCOPED_TRACE(log ? "log" : "XMODEM receive");
    QString box;
    bool stayedOpen = false;
    WhenOpen<QFileDialog>([&](QFileDialog* d) {
      d->findChild<QLineEdit*>("fileNameEdit")->setText(name);
      WhenOpen<QMessageBox>([&](QMessageBox* b) {
        box = b->text();
        b->button(QMessageBox::Ok)->click();
        WhenOpen<QFileDialog>([&](QFileDialog* again) {
          stayedOpen = true;
          again->reject();
        });
      });
      static_cast<QDialog*>(d)->accept();  // QFileDialog::accept, through the public slot
    });
    const QString chosen =
        log ? Window.ChooseLogFile(dir.path()) : Window.SaveFile("receive file (XMODEM)", dir.path(), "All Files (*)");
    EXPECT_EQ(chosen, QString());
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(box.contains(name)) << box.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  }
}

}  // namespace
