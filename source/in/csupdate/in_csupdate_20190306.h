/* Configuration migration "2019-03-06" (stored in versions up to major 10, brings them to 11.0):
 * filter entries without "flags" get the address and DNS address query flags they used to imply. */
#ifndef IN_CSUPDATE_20190306_H
#define IN_CSUPDATE_20190306_H

#include "cs/cs_update.h"

PB_EXTERN_C_BEGIN

PB_EXPORT void in___Csupdate20190306Func(CS_UPDATE **update);
PB_EXPORT void in___Csupdate20190306Startup(void);
PB_EXPORT void in___Csupdate20190306Shutdown(void);

PB_EXTERN_C_END

#endif
