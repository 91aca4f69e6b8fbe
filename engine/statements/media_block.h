// The web media block of a statement (media layout 2): made present through the context's WebMedia before a
// plug-in command and after a file-bearing install statement, and "OFFLINE\" at "Apply Changes". A failure is
// a failed block: its text in an error box (none in silent runs), then, with ABORTONERROR, the native engine's
// changes rolled back and the run ended; otherwise ABORTEDONERROR set and the run goes on.
#pragma once

#include <string>

namespace engine {

struct ScriptRun;

// False: the run ends. Nothing happens outside layout 2, for an empty block, or once ABORTEDONERROR is set.
bool AcquireStatementMedia(ScriptRun& run, const std::string& block);

}  // namespace engine
