// Window code: belongs to the UI library (vantrel_ui).
// The connect dialog: a serial side (port and baud lists) and a network
// side ("<host>:<port>"), shown one at a time in the same place, switched by
// their tab-like header labels. The command (ConnectCommand) reaches it
// through Window.ConnectDialog (InstallWindow).
#pragma once
#include <QComboBox>
#include <QDialog>
#include <QString>

#include <functional>

struct LineSettings;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// A drop-down list that says when it is about to open.
class TDropDownCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> OnDropDown;
  void showPopup() override;
};

// The line settings' controls on a side of the dialog (and in the "line
// settings" box): received line ends, what Enter sends, local echo, and on
// a serial side data bits, parity, stop bits and flow control. Placed from
// `top` down, in rows of 24 pixels, within a side's 195 pixels.
struct LineGroup {
  QComboBox* lineEnds = nullptr;  // "as they come", "LF also returns", "CR also feeds"
  QComboBox* enter = nullptr;     // "CR", "LF", "CR LF"
  QCheckBox* echo = nullptr;      // "local echo"
  QComboBox* dataBits = nullptr;  // "5" .. "8"        (serial)
  QComboBox* parity = nullptr;    // "N" "E" "O" "M" "S" (serial)
  QComboBox* stopBits = nullptr;  // "1" "2"           (serial)
  QComboBox* flow = nullptr;      // "no flow control", "RTS/CTS", "XON/XOFF" (serial)
  int bottom = 0;                 // below the last row
  void Build(QWidget* parent, int top, bool serial, const char* namePrefix);
  void Set(const LineSettings& settings);
  // The choices over `base` (what the group does not show stays).
  LineSettings Get(const LineSettings& base) const;
};

class TForm3 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm3(QWidget* parent = nullptr);
  ~TForm3() override;

  // Controls, by their names, with their roles.
  QFrame* Panel1;             // serial side
  QLabel* Label1;             //   header "serial": this side is shown
  QLabel* Label2;             //   header "network": click switches to the network side
  TDropDownCombo* ComboBox1;  //   port list
  QComboBox* ComboBox2;       //   baud list
  QPushButton* Button1;       //   OK
  QPushButton* Button2;       //   Cancel
  QFrame* Panel2;             // network side
  QLabel* Label3;             //   header "serial": click switches to the serial side
  QLabel* Label4;             //   header "network": this side is shown
  QLabel* Label5;             //   prompt "enter <host>:<port>"
  QLineEdit* Edit1;           //   the <host>:<port> entry
  QPushButton* Button3;       //   OK
  QPushButton* Button4;       //   Cancel
  LineGroup SerialLine;       // the serial side's line settings, below its buttons
  LineGroup NetworkLine;      // the network side's (line ends, Enter, echo)

  static const char* const BaudRates[15];
  static constexpr int DefaultBaudIndex = 8;  // "38400"

  // Fills the port list (the ports present, and `port` when it is a device
  // path they lack) and selects `port` and `baud` in the two lists; baud
  // "_skip_" keeps the baud list's selection. True when there are ports.
  bool FillPortList(const QString& port, const QString& baud);
  // Modal; both entries in and out. 0 cancelled or incomplete, 1 serial,
  // 2 network.
  int ShowConnectDialog(QString& serialEntry, QString& networkEntry, bool networkSide = false);

  // Event handlers.
  void FormShow();
  // True when the key was taken (the form sees every key first).
  bool FormKeyPress(int key);
  void Label2Click();
  void Label3Click();
  void ComboBox1DropDown();
  bool Edit1KeyPress(int key);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowSideDefault();
  bool reopen_ = false;  // Label3Click hid the dialog to show a box; exec it again
  void EntryToComplete();
  bool complete_ = false;  // the network entry is shown to be completed, not replaced
};
extern TForm3* Form3;
void CreateForm3();  // the program makes it once (main.cpp), and deletes it

// Form3 and the input box as Window.ConnectDialog and Window.InputBox.
int RunConnectDialog(QString& serialEntry, QString& networkEntry, bool networkSide);
// The "line settings" box of an open link, behind Window.LineSettingsDialog:
// the baud list and the line group (serial), or the line group alone.
bool RunLineSettingsDialog(LineSettings& settings, QString& baud, bool serial);
bool RunInputBox(const QString& caption, const QString& prompt, QString& text);
