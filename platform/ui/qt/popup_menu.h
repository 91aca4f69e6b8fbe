// A popup menu of the control model (a TPopupMenu and its TMenuItem items) on screen as a QMenu.
#pragma once

#include <QPoint>

#include "platform/ui/forms/component.h"

namespace platform::ui::qt {

// Pops `menu` up at the screen point `at` and waits until an item is chosen or the menu is closed; then runs the
// chosen item's OnClick (after AutoCheck toggled its Checked, or checked a RadioItem and cleared its group). The menu's OnPopup runs first.
// Alignment says which edge stands at `at`: paLeft the left edge, paRight the right one, paCenter the middle;
// a menu that would leave the screen is moved inside it. Items: "-" is a separator, hidden items are left out,
// disabled ones greyed, checked ones ticked (a RadioItem as a radio mark), the Default item bold; an item with
// items of its own opens a submenu. Returns the item chosen, null when none was. Main thread.
forms::Component* PopUpMenu(forms::Component& menu, QPoint at);

}  // namespace platform::ui::qt
