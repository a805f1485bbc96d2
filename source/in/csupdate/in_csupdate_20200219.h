/* Configuration migration "2020-02-19" (stored in versions up to major 12, brings them to 13.0):
 * stack "address" with "addressMatchingBits" becomes "network"; the interface records of the
 * stored module information take the "state" form. */
#ifndef IN_CSUPDATE_20200219_H
#define IN_CSUPDATE_20200219_H

#include "cs/cs_update.h"

PB_EXTERN_C_BEGIN

PB_EXPORT void in___Csupdate20200219Func(CS_UPDATE **update);
PB_EXPORT void in___Csupdate20200219Startup(void);
PB_EXPORT void in___Csupdate20200219Shutdown(void);

PB_EXTERN_C_END

#endif
