// The in-process server entry points of Tessaly_Reports: its one class, a plain COM class without a COM+
// transaction attribute of its own.
#include "platform/com/server.h"
#include "reports/reports.h"

namespace {

const platform::com::ServerClass kClasses[] = {
    {reports::kReportsProgId, reports::kReportsClsid, platform::com::TransactionAttribute::NotSupported,
     "Tessaly_Reports.Reports", &platform::com::createInstance<reports::Reports>},
};

}  // namespace

QEL_COM_SERVER("Tessaly_Reports", kClasses)
