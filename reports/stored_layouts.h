// The stored layouts of the five reports (layouts/*.xml), built into the library.
#pragma once

#include <string_view>

namespace reports {

// The layout document of a layout class ("repNCOES"); empty when there is none.
std::string_view StoredLayout(std::string_view className);

}  // namespace reports
