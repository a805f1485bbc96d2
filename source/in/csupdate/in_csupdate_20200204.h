/* Configuration migration "2020-02-04" (stored in versions up to major 11, brings them to 12.0):
 * TLS stacks: the combined "flags" are split into protocol "flags" and "certificateFlags". */
#ifndef IN_CSUPDATE_20200204_H
#define IN_CSUPDATE_20200204_H

#include "cs/cs_update.h"

PB_EXTERN_C_BEGIN

PB_EXPORT void in___Csupdate20200204Func(CS_UPDATE **update);
PB_EXPORT void in___Csupdate20200204Startup(void);
PB_EXPORT void in___Csupdate20200204Shutdown(void);

PB_EXTERN_C_END

#endif
