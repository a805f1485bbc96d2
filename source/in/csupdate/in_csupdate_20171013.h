/* Configuration migration "2017-10-13" (stored in versions up to major 7, brings them to 8.0):
 * the IPC access tool's stack "ipcAccessToolInitializeInStack" configured only by an interface
 * becomes a loopback-only stack. */
#ifndef IN_CSUPDATE_20171013_H
#define IN_CSUPDATE_20171013_H

#include "cs/cs_update.h"

PB_EXTERN_C_BEGIN

PB_EXPORT void in___Csupdate20171013Func(CS_UPDATE **update);
PB_EXPORT void in___Csupdate20171013Startup(void);
PB_EXPORT void in___Csupdate20171013Shutdown(void);

PB_EXTERN_C_END

#endif
