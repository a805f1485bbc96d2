/* Regions: reader/writer locks.
 *
 * Any number of threads may hold a region shared at once; one thread may hold it exclusive, and then
 * no other thread holds it in either mode. A waiting exclusive entry keeps new shared entries out, so
 * writers are not starved; a thread that already holds the region (in either mode) enters shared
 * again at once, even while a writer waits, since making it wait would wait for itself. The
 * exclusive holder may also enter exclusive again. Each entry is left once. A shared holder must not
 * ask for exclusive entry (that would wait for itself; it aborts instead).
 * pbRegionLeave leaves the most recent entry of the calling thread, whatever its mode.
 */
#ifndef PB_REGION_H
#define PB_REGION_H

#include "pb/pb_obj.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(pbRegion, PB_REGION);

PB_EXPORT PB_REGION *pbRegionCreate(void);
PB_EXPORT void pbRegionEnterShared(PB_REGION *region);
PB_EXPORT void pbRegionEnterExclusive(PB_REGION *region);
PB_EXPORT void pbRegionLeave(PB_REGION *region);
/* Diagnostics: how many threads wait for exclusive entry right now. */
PB_EXPORT PB_INT pb___RegionWaitingWriters(PB_REGION *region);

PB_EXTERN_C_END

#endif
