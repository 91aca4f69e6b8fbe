// The in-process server VessikWebServicesBO: the organisation component.
#include "platform/com/server.h"
#include "platform/webplatform/components.h"

namespace {

using platform::com::createInstance;
using platform::com::TransactionAttribute;
namespace wp = platform::webplatform;

const platform::com::ServerClass kClasses[] = {
    {wp::kOrganizationBOProgId, wp::kOrganizationBOClsid, TransactionAttribute::NotSupported,
     "VessikWebServicesBO.OrganizationBO", &createInstance<wp::OrganizationBO>},
};

}  // namespace

QEL_COM_SERVER(wp::kVessikWebServicesProject, kClasses)
