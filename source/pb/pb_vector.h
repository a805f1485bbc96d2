/* Vectors of objects (null elements allowed), copied on write. */
#ifndef PB_VECTOR_H
#define PB_VECTOR_H

#include "pb/pb_obj.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(pbVector, PB_VECTOR);

PB_EXPORT PB_VECTOR *pbVectorCreate(void);
/* An empty vector with room for capacity elements: appending that many makes no further allocation. */
PB_EXPORT PB_VECTOR *pbVectorCreateWithCapacity(PB_INT capacity);
PB_EXPORT PB_VECTOR *pbVectorCreateFrom(PB_VECTOR *source);
PB_EXPORT PB_INT pbVectorLength(PB_VECTOR *v);
/* A new reference to the element (or null). */
PB_EXPORT PB_OBJ *pbVectorObjAt(PB_VECTOR *v, PB_INT index);
/* The element without a new reference; valid while the vector holds it. */
PB_EXPORT PB_OBJ *pbVectorPeekAt(PB_VECTOR *v, PB_INT index);
PB_EXPORT void pbVectorAppendObj(PB_VECTOR **v, PB_OBJ *obj);
/* Appends obj and takes over the caller's reference to it (obj may be null). */
PB_EXPORT void pbVectorAppendObjTakeover(PB_VECTOR **v, PB_OBJ *obj);
/* Room for count elements in all, so that appending up to that many makes no further allocation. */
PB_EXPORT void pbVectorReserve(PB_VECTOR **v, PB_INT count);
PB_EXPORT void pbVectorPrependObj(PB_VECTOR **v, PB_OBJ *obj);
PB_EXPORT void pbVectorInsertObj(PB_VECTOR **v, PB_INT index, PB_OBJ *obj);
PB_EXPORT void pbVectorSetObjAt(PB_VECTOR **v, PB_INT index, PB_OBJ *obj);
PB_EXPORT void pbVectorAppend(PB_VECTOR **v, PB_VECTOR *other);
PB_EXPORT void pbVectorDelAt(PB_VECTOR **v, PB_INT index);
PB_EXPORT void pbVectorDelRange(PB_VECTOR **v, PB_INT index, PB_INT count);
PB_EXPORT void pbVectorClear(PB_VECTOR **v);
/* Index of the first element equal to obj (pbObjCompare) at or after offset, or -1. */
PB_EXPORT PB_INT pbVectorFind(PB_VECTOR *v, PB_INT offset, PB_OBJ *obj);
/* Stable sort by pbObjCompare, or by compare when given. (pbVectorSort is the sort descriptor
 * accessor every type has, so sorting the elements goes by another name.) */
PB_EXPORT void pbVectorSortObjs(PB_VECTOR **v, PB_INT (*compare)(PB_OBJ *a, PB_OBJ *b));

PB_EXTERN_C_END

#endif
