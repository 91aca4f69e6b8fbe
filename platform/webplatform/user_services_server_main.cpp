// The in-process server UserServicesBO: the session user and the application configuration components.
#include "platform/com/server.h"
#include "platform/webplatform/components.h"

namespace {

using platform::com::createInstance;
using platform::com::TransactionAttribute;
namespace wp = platform::webplatform;

const platform::com::ServerClass kClasses[] = {
    {wp::kCurrentUserBOProgId, wp::kCurrentUserBOClsid, TransactionAttribute::NotSupported, "UserServicesBO.CurrentUserBO",
     &createInstance<wp::CurrentUserBO>},
    {wp::kApplicationBOProgId, wp::kApplicationBOClsid, TransactionAttribute::NotSupported, "UserServicesBO.ApplicationBO",
     &createInstance<wp::ApplicationBO>},
    {wp::kApplicationBOTxProgId, wp::kApplicationBOTxClsid, TransactionAttribute::Required,
     "UserServicesBO.ApplicationBOTx", &createInstance<wp::ApplicationBOTx>},
};

}  // namespace

QEL_COM_SERVER(wp::kUserServicesProject, kClasses)
