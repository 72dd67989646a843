// Window code: belongs to the UI library (vantrel_ui).
#include "services/PopupMenu.h"

#include "screen/Fonts.h"
#include "services/CommandTable.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <cstring>

namespace {

// The caption is settled once, when the row is added: a row's menuTextOf wins over its fixed
// menuText, and both are read as Latin-1, so a UTF-8 sequence in them would show as several
// characters. PopupMenu1Popup does not renew captions.
QString MenuText(const Command& c) {
  if (c.kind == MenuKind::Info) return InfoLineText();
  return QString::fromLatin1(c.menuTextOf ? c.menuTextOf(c.data) : c.menuText);
}

// The submenus made so far, by their rows' names, and each one's radio group.
struct Submenu {
  // Borrowed from the command row, not copied.
  const char* name;
  QMenu* menu;
  QActionGroup* group = nullptr;
};
using Submenus = std::vector<Submenu>;

// The result points into the vector, so it holds only while the vector does not reallocate.
Submenu* FindSubmenu(Submenus& submenus, const char* name) {
  for (Submenu& s : submenus)
    if (std::strcmp(s.name, name) == 0) return &s;
  return nullptr;
}

// Adds one row to menu and returns its action, or nullptr for a None row. The group comes by
// reference so that the first Radio row creates it and later ones in the same menu join it. That
// reference may lie inside submenus, which this function also appends to, so the caller must have
// reserved room beforehand.
QAction* AddRow(const Command& c, QMenu* menu, QActionGroup*& group, Submenus& submenus) {
  QAction* a = nullptr;
  switch (c.kind) {
    case MenuKind::None: return nullptr;
    case MenuKind::Separator: a = menu->addSeparator(); break;
    case MenuKind::Submenu: {
      QMenu* sub = menu->addMenu(MenuText(c));
      sub->setObjectName(c.name);
      submenus.push_back({c.name, sub});
      a = sub->menuAction();
      break;
    }
    case MenuKind::Item:
    case MenuKind::Info: a = menu->addAction(MenuText(c)); break;
    case MenuKind::Check:
      a = menu->addAction(MenuText(c));
      a->setCheckable(true);
      break;
    case MenuKind::Radio: {
      a = menu->addAction(MenuText(c));
      a->setCheckable(true);
      a->setData(c.data);
      if (!group) group = new QActionGroup(menu);
      group->addAction(a);
      break;
    }
  }
  // A submenu's QMenu and its menu action both carry the row's name, so a lookup by object name
  // must also give the type.
  a->setObjectName(c.name);
  if (c.kind == MenuKind::Info) a->setEnabled(false);  // a line to read, not a command
  return a;
}

}  // namespace

PopupMenuItems CreatePopupMenu1(QWidget* parent) {
  PopupMenuItems m;
  QMenu* menu = new QMenu(parent);
  menu->setObjectName("PopupMenu1");
  m.PopupMenu1 = menu;
  size_t count = 0;
  const Command* rows = CommandTable(&count);
  Submenus submenus;
  // A row makes at most one submenu, so count entries are enough.
  submenus.reserve(count);           // a row's submenu stays where it is while a submenu is added
  QActionGroup* topGroup = nullptr;  // none so far: the radio items sit in submenus
  for (size_t i = 0; i < count; ++i) {
    const Command& c = rows[i];
    Submenu* sub = c.submenu ? FindSubmenu(submenus, c.submenu) : nullptr;
    // A row whose submenu is not made yet gets no action, and Find then gives nullptr for it.
    if (c.submenu && !sub) continue;  // a submenu's rows follow its Submenu row
    QAction* a = sub ? AddRow(c, sub->menu, sub->group, submenus) : AddRow(c, menu, topGroup, submenus);
    // The row's address is kept for Find and PopupMenu1Popup, so the table must outlive the items.
    if (a) m.Actions.emplace_back(&c, a);
  }

  const std::pair<const char*, QAction**> named[] = {
      {"Item1A", &m.Item1A},
      {"item1B", &m.item1B},
      {"Item2A", &m.Item2A},
      {"Item2B", &m.Item2B},
      {"Item3A", &m.Item3A},
      {"Item3A1", &m.Item3A1},
      {"Item3A2", &m.Item3A2},
      {"Item3B", &m.Item3B},
      {"N1", &m.N1},
      {"Item4", &m.Item4},
      {"Item5", &m.Item5},
      {"Item6", &m.Item6},
      {"Item7", &m.Item7},
      {"Item7A", &m.Item7A},
      {"Item7B", &m.Item7B},
      {"Item7C", &m.Item7C},
      {"N2", &m.N2},
      {"Item8", &m.Item8},
      {"Item9", &m.Item9},
      {"ItemReconnect", &m.ItemReconnect},
      {"ItemSavePicture", &m.ItemSavePicture},
      {"ItemCopyPicture", &m.ItemCopyPicture},
      {"Item11", &m.Item11},
      {"Item12", &m.Item12},
      {"Item13", &m.Item13},
      {"Item14", &m.Item14},
      {"Item14A", &m.Item14A},
      {"Item14B", &m.Item14B},
      {"N3", &m.N3},
      {"Item10", &m.Item10},
  };
  // Names must match the table exactly, case included (item1B); one without a row leaves its
  // member nullptr.
  for (const auto& [name, member] : named) *member = m.Find(name);
  // Tag 1 gives Item4A and tag 11 gives Item4K; index 0 stays nullptr.
  for (int tag = 1; tag <= 11; ++tag) m.Item4X[tag] = m.Find((QByteArray("Item4") + char('A' + tag - 1)).constData());
  for (int n = 1; n <= 7; ++n) m.Item5X[n] = m.Find((QByteArray("Item5") + char('A' + n - 1)).constData());
  // Counted from 0 here: 0 gives Item6A, 2 gives Item6C.
  for (int n = 0; n <= 2; ++n) m.Item6X[n] = m.Find((QByteArray("Item6") + char('A' + n)).constData());
  return m;
}

QAction* PopupMenuItems::Find(const char* name) const {
  for (const auto& [row, action] : Actions)
    if (std::strcmp(row->name, name) == 0) return action;
  return nullptr;
}

// Each rule is optional: without one, the action keeps the state it had, as an Info row without an
// enabled rule stays disabled.
void PopupMenu1Popup(const PopupMenuItems& m) {
  for (const auto& [row, a] : m.Actions) {
    if (row->shown) a->setVisible(row->shown());
    if (row->enabled) a->setEnabled(row->enabled(row->data));
    if (!row->checked) continue;
    if (row->kind == MenuKind::Radio) {
      // If no row of the group reports true, the earlier check mark stays.
      if (row->checked(row->data)) a->setChecked(true);  // the group clears the others
    } else {
      a->setChecked(row->checked(row->data));
    }
  }
}

// The literals are joined at compile time, so VANTREL_VERSION must be a string literal.
QString InfoLineText() { return QStringLiteral("Vantrel " VANTREL_VERSION "  -  80 x 24 terminal with graphics"); }
