#include "platform/ui/qt/popup_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <map>

#include "platform/ui/qt/qt_convert.h"

namespace platform::ui::qt {

namespace {

void AddItems(QMenu& menu, const forms::Component& parent, std::map<QAction*, forms::Component*>& items) {
  std::map<std::int64_t, QActionGroup*> radio_groups;
  for (forms::Component* item : parent.controls()) {
    if (!item->is("TMenuItem") || !item->boolean("Visible")) continue;
    const std::string caption = item->text("Caption");
    if (caption == "-") {
      menu.addSeparator();
      continue;
    }
    const bool has_items = [&] {
      for (const forms::Component* child : item->controls())
        if (child->is("TMenuItem")) return true;
      return false;
    }();
    QAction* action = nullptr;
    if (has_items) {
      QMenu* sub = menu.addMenu(FromAnsi(caption));
      AddItems(*sub, *item, items);
      action = sub->menuAction();
    } else {
      action = menu.addAction(FromAnsi(caption));
      items[action] = item;
    }
    action->setEnabled(item->boolean("Enabled"));
    if (item->boolean("Checked") || item->boolean("AutoCheck")) {
      action->setCheckable(true);
      action->setChecked(item->boolean("Checked"));
      if (item->boolean("RadioItem")) {
        QActionGroup*& group = radio_groups[item->integer("GroupIndex")];
        if (group == nullptr) group = new QActionGroup(&menu);
        group->addAction(action);
      }
    }
    if (item->boolean("Default")) {
      QFont bold = action->font();
      bold.setBold(true);
      action->setFont(bold);
    }
    if (const std::string hint = item->text("Hint"); !hint.empty()) action->setStatusTip(FromAnsi(hint));
  }
}

}  // namespace

forms::Component* PopUpMenu(forms::Component& menu, QPoint at) {
  menu.fire("OnPopup");
  QMenu shown;
  std::map<QAction*, forms::Component*> items;
  AddItems(shown, menu, items);
  if (shown.actions().isEmpty()) return nullptr;
  const int width = shown.sizeHint().width();
  const std::string alignment = menu.text("Alignment");
  if (alignment == "paRight") at.rx() -= width;
  else if (alignment == "paCenter") at.rx() -= width / 2;
  QAction* chosen = shown.exec(at);
  const auto it = items.find(chosen);
  if (it == items.end()) return nullptr;
  forms::Component& item = *it->second;
  if (item.boolean("AutoCheck") && item.boolean("RadioItem")) {
    // A radio item is checked and the others of its group are cleared.
    for (forms::Component* other : item.parent()->controls())
      if (other != &item && other->is("TMenuItem") && other->boolean("RadioItem") &&
          other->integer("GroupIndex") == item.integer("GroupIndex"))
        other->set_boolean("Checked", false);
    item.set_boolean("Checked", true);
  } else if (item.boolean("AutoCheck")) {
    item.set_boolean("Checked", !item.boolean("Checked"));
  }
  item.fire("OnClick");
  return &item;
}

}  // namespace platform::ui::qt
