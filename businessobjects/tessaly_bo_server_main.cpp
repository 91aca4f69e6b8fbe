// The in-process server entry points of Tessaly_BO: its two classes with their ProgIDs, class identifiers and
// declared transaction attributes (self-registration writes them into the machine's registry).
#include "businessobjects/tessaly_bo.h"
#include "businessobjects/tessaly_bo_tx.h"
#include "platform/com/server.h"

namespace {

using platform::com::createInstance;
using platform::com::TransactionAttribute;

const platform::com::ServerClass kClasses[] = {
    {businessobjects::kTessalyBOProgId, businessobjects::kTessalyBOClsid, TransactionAttribute::Supported,
     "Tessaly_BO.TessalyBO", &createInstance<businessobjects::TessalyBO>},
    {businessobjects::kTessalyBOTxProgId, businessobjects::kTessalyBOTxClsid, TransactionAttribute::Required,
     "Tessaly_BO.TessalyBOTx", &createInstance<businessobjects::TessalyBOTx>},
};

// The library's type library: version 1.0, locale neutral.
const platform::com::TypeLibraryAttributes kTypeLibrary{businessobjects::kTypeLibraryId, 1, 0, 0, "win32",
                                                        businessobjects::kLibraryName,
                                                        businessobjects::kTypeLibraryHelp, ""};

}  // namespace

QEL_COM_SERVER_WITH_TYPE_LIBRARY(businessobjects::kLibraryName, kClasses, &kTypeLibrary)
