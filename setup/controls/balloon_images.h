// The balloon notice's pictures, painted by this program: the three notice icons (16 x 16) and the close
// button in its three states (14 x 14), each a 32-bit bitmap with alpha, named as the balloon asks for them:
// "IDB_BALLOON_INFO", "IDB_BALLOON_WARNING", "IDB_BALLOON_ERROR", "IDB_BALLOON_BUTTON_CLOSE_INACTIVE",
// "IDB_BALLOON_BUTTON_CLOSE_ACTIVE", "IDB_BALLOON_BUTTON_CLOSE_PUSHED".
#pragma once

#include <string_view>

#include "platform/ui/forms/component.h"

namespace setup::controls {

// The bitmap of that name (a TBitmap picture); an empty picture for an unknown name.
const platform::ui::forms::Picture& BalloonBitmap(std::string_view name);

}  // namespace setup::controls
