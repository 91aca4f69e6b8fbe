// The in-process server entry points of Tessaly_DO: its three classes with their ProgIDs, class identifiers and
// declared transaction attributes (self-registration writes them into the machine's registry).
#include "dataobjects/server/do_helper.h"
#include "dataobjects/server/tessaly_do.h"
#include "dataobjects/server/tessaly_do_tx.h"
#include "platform/com/server.h"

namespace {

using platform::com::createInstance;
using platform::com::ServerClass;
using platform::com::TransactionAttribute;

const ServerClass kClasses[] = {
    {dataobjects::kTessalyDOProgId, dataobjects::kTessalyDOClsid, TransactionAttribute::Supported,
     "Tessaly_DO.TessalyDO", &createInstance<dataobjects::TessalyDO>},
    {dataobjects::kTessalyDOTxProgId, dataobjects::kTessalyDOTxClsid, TransactionAttribute::Required,
     "Tessaly_DO.TessalyDOTx", &createInstance<dataobjects::TessalyDOTx>},
    // No attribute of its own: it lives in its creator's context.
    {dataobjects::kDOHelperProgId, dataobjects::kDOHelperClsid, TransactionAttribute::NotSupported,
     "Tessaly_DO.DOHelper", &createInstance<dataobjects::DOHelper>},
};

// The library's type library: version 1.0, locale neutral.
const platform::com::TypeLibraryAttributes kTypeLibrary{dataobjects::kTypeLibraryId, 1, 0, 0, "win32", "Tessaly_DO",
                                                        dataobjects::kTypeLibraryHelp, ""};

}  // namespace

QEL_COM_SERVER_WITH_TYPE_LIBRARY("Tessaly_DO", kClasses, &kTypeLibrary)
