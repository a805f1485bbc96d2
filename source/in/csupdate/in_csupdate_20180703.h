/* Configuration migration "2018-07-03" (stored in versions up to major 8, brings them to 9.0):
 * TLS stacks (another module's sort "IN_TLS_STACK"): "rsaPrivateKey" moves to "privateKey". */
#ifndef IN_CSUPDATE_20180703_H
#define IN_CSUPDATE_20180703_H

#include "cs/cs_update.h"

PB_EXTERN_C_BEGIN

PB_EXPORT void in___Csupdate20180703Func(CS_UPDATE **update);
PB_EXPORT void in___Csupdate20180703Startup(void);
PB_EXPORT void in___Csupdate20180703Shutdown(void);

PB_EXTERN_C_END

#endif
