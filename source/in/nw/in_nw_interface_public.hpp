// Internal: the public interface object over its implementation, for the interface list.
#ifndef IN_NW_INTERFACE_PUBLIC_HPP
#define IN_NW_INTERFACE_PUBLIC_HPP

#include "in/nw/in_nw_interface_imp.hpp"

namespace in_imp {

IN_NW_INTERFACE *nwInterfaceCreate(IN___NW_INTERFACE_IMP *imp);
IN___NW_INTERFACE_IMP *nwInterfaceImp(IN_NW_INTERFACE *interface);

} // namespace in_imp

#endif
