/* Configuration migration "2013-01-04" (stored in versions up to major 2, brings them to 3.0):
 * stack configurations: the old "disableReverseDnsLookup" becomes "disableQueryDomainNames" in
 * "dnsOptions". */
#ifndef IN_CSUPDATE_20130104_H
#define IN_CSUPDATE_20130104_H

#include "cs/cs_update.h"

PB_EXTERN_C_BEGIN

PB_EXPORT void in___Csupdate20130104Func(CS_UPDATE **update);
PB_EXPORT void in___Csupdate20130104Startup(void);
PB_EXPORT void in___Csupdate20130104Shutdown(void);

PB_EXTERN_C_END

#endif
