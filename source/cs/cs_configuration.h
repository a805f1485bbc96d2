/* The configuration: named objects, named conditions and the stored state of the modules.
 *
 * There is one configuration per program. It keeps object records (a name, a sort name and a
 * configuration store, plus the live object that the sort's backend made from them) and named
 * conditions, and it is saved and loaded as one store:
 *
 *   "modules"    -> NAME -> "version"   the module versions the configuration was written by
 *   "objects"    -> array of { "name", "sort", "config" }
 *   "conditions" -> array of { "name", "value" ("true"/"false") }
 *   "current"    -> the update's current store; saving records "modules" -> NAME -> "info" in it
 *
 * Loading runs the registered migrations (cs_update_backend.h) on the stored form, then makes the
 * configuration equal to it: records that keep name and sort are reconfigured, others are created
 * through their sort backend or removed. An object whose sort no registered backend provides (one of
 * another module) is kept as stored: migrations see and rewrite it, its record has no object (the
 * status store shows it as not created) and saving writes its configuration back unchanged. A stored
 * module version may be "MAJOR.MINOR" or a bare major number ("13" reads as 13.0). A load that
 * repeats an object or condition name, uses an invalid name or is not a configuration at all fails
 * with a one-line error naming the culprit and changes nothing. Unusable values inside an object's
 * configuration are the backend's to handle (they fall back to defaults).
 *
 * Every function is safe to call from any thread; backends are called without the configuration's
 * lock held, and loads are serialized.
 */
#ifndef CS_CONFIGURATION_H
#define CS_CONFIGURATION_H

#include "pb/pb_obj.h"

PB_EXTERN_C_BEGIN

typedef struct PB_STRING PB_STRING;
typedef struct PB_STORE PB_STORE;
typedef struct PB_VECTOR PB_VECTOR;
typedef struct CS_CONDITION CS_CONDITION;

/* Creates the record or changes it. With the same sort as before, a live object is reconfigured
 * (setConfig) or, without setConfig, replaced; otherwise a new object is made (tryCreate) and replaces
 * the old one. config may be null (defaults). False, with *error (when given) set to a one-line text,
 * when the name is invalid, no backend is registered for the sort, or the backend could not create the
 * object (then the record keeps the configuration without an object). */
PB_EXPORT PB_BOOL csConfigurationTrySetObject(PB_STRING *name, PB_STRING *sortName, PB_STORE *config,
                                              PB_STRING **error);
PB_EXPORT PB_BOOL csConfigurationTrySetObjectCstr(const char *name, const char *sortName, PB_STORE *config,
                                                  PB_STRING **error);
/* Removes the record; false when there is none. */
PB_EXPORT PB_BOOL csConfigurationDelObject(PB_STRING *name);
PB_EXPORT PB_BOOL csConfigurationDelObjectCstr(const char *name);
/* The live object (a new reference) or null. */
PB_EXPORT PB_OBJ *csConfigurationObject(PB_STRING *name);
PB_EXPORT PB_OBJ *csConfigurationObjectCstr(const char *name);
PB_EXPORT PB_STRING *csConfigurationObjectSortName(PB_STRING *name);
/* The object's configuration: the live object's (config callback) or the normalized stored one. */
PB_EXPORT PB_STORE *csConfigurationObjectConfig(PB_STRING *name, PB_INT flags);
/* The live object's status (status callback), or null. */
PB_EXPORT PB_STORE *csConfigurationObjectStatus(PB_STRING *name);
/* Record names, ascending (a vector of PB_STRING). */
PB_EXPORT PB_VECTOR *csConfigurationObjectNamesVector(void);

/* Named conditions; setting creates the condition when it does not exist. */
PB_EXPORT void csConfigurationSetCondition(PB_STRING *name, PB_BOOL value);
PB_EXPORT void csConfigurationSetConditionCstr(const char *name, PB_BOOL value);
PB_EXPORT PB_BOOL csConfigurationDelCondition(PB_STRING *name);
/* The condition (a new reference) or null. */
PB_EXPORT CS_CONDITION *csConfigurationCondition(PB_STRING *name);

/* The whole configuration as described above (flags: CS_CONFIG_FLAG_STORE_DEFAULTS). */
PB_EXPORT PB_STORE *csConfigurationStore(PB_INT flags);
/* Status of every record: NAME -> { "sort", "created" (bool), "status" (when the backend gives one) }. */
PB_EXPORT PB_STORE *csConfigurationStatusStore(void);
PB_EXPORT PB_BOOL csConfigurationTryLoadStore(PB_STORE *store, PB_STRING **error);
/* JSON files. Saving writes a temporary file beside the target and renames it, so a failed save
 * leaves the old file as it was. */
/* The file is JSON written by hand: numbers and true/false are taken as the text they stand for and
 * null as an absent value (PB_STORE_JSON_FLAG_SCALARS); saving writes text. */
PB_EXPORT PB_BOOL csConfigurationTryLoadFile(const char *path, PB_STRING **error);
PB_EXPORT PB_BOOL csConfigurationTrySaveFile(const char *path, PB_INT flags, PB_STRING **error);
/* Removes every record and condition and forgets the stored state. */
PB_EXPORT void csConfigurationClear(void);

PB_EXTERN_C_END

#endif
