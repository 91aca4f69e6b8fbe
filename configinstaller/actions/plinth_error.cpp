#include "configinstaller/actions/plinth_error.h"

namespace configinstaller {

void RaisePlinthError(std::string message) { throw platform::com::ComError(kPlinthError, std::move(message)); }

}  // namespace configinstaller
