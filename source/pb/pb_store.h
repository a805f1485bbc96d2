/* Stores: ordered trees of text values and sub-stores, copied on write.
 *
 * Entries keep the order in which their keys were first set; setting an existing key replaces its
 * value in place. An array is a store whose entries are read by index; a text element read as a
 * sub-store gives null. Integer reads take an optional "+" or "-", then decimal digits or "0x"/"0X"
 * and hexadecimal digits, and nothing else; a value outside PB_INT fails. Booleans are "true" and
 * "false". Stores compare entry by entry in order (key, then value, a text before a sub-store); a
 * store's text is its compact JSON form.
 */
#ifndef PB_STORE_H
#define PB_STORE_H

#include "pb/pb_obj.h"

PB_EXTERN_C_BEGIN

typedef struct PB_BUFFER PB_BUFFER;

PB_TYPE_DECLARE(pbStore, PB_STORE);

PB_EXPORT PB_STORE *pbStoreCreate(void);
PB_EXPORT PB_STORE *pbStoreCreateFrom(PB_STORE *source);
PB_EXPORT PB_INT pbStoreLength(PB_STORE *s);
PB_EXPORT PB_STRING *pbStoreKeyAt(PB_STORE *s, PB_INT index);
PB_EXPORT PB_STRING *pbStoreValueAt(PB_STORE *s, PB_INT index);   /* null unless a text */
PB_EXPORT PB_STORE *pbStoreStoreAt(PB_STORE *s, PB_INT index);    /* null unless a sub-store */
PB_EXPORT PB_BOOL pbStoreHas(PB_STORE *s, PB_STRING *key);
PB_EXPORT PB_BOOL pbStoreHasCstr(PB_STORE *s, const char *key, PB_INT length);

PB_EXPORT PB_STRING *pbStoreValue(PB_STORE *s, PB_STRING *key);
PB_EXPORT PB_STRING *pbStoreValueCstr(PB_STORE *s, const char *key, PB_INT length);
PB_EXPORT PB_STORE *pbStoreStore(PB_STORE *s, PB_STRING *key);
PB_EXPORT PB_STORE *pbStoreStoreCstr(PB_STORE *s, const char *key, PB_INT length);
/* False (and *value untouched) when absent or not an integer / boolean text. */
PB_EXPORT PB_BOOL pbStoreValueIntCstr(PB_STORE *s, PB_INT *value, const char *key, PB_INT length);
PB_EXPORT PB_BOOL pbStoreValueBoolCstr(PB_STORE *s, PB_BOOL *value, const char *key, PB_INT length);
PB_EXPORT PB_BOOL pbStoreValueInt(PB_STORE *s, PB_INT *value, PB_STRING *key);
PB_EXPORT PB_BOOL pbStoreValueBool(PB_STORE *s, PB_BOOL *value, PB_STRING *key);
/* The integer reading of a text on its own, by the rules above. */
PB_EXPORT PB_BOOL pbStoreTryParseInt(PB_STRING *text, PB_INT *value);

PB_EXPORT void pbStoreSetValue(PB_STORE **s, PB_STRING *key, PB_STRING *value);
PB_EXPORT void pbStoreSetValueCstr(PB_STORE **s, const char *key, PB_INT length, PB_STRING *value);
PB_EXPORT void pbStoreSetValueCstrCstr(PB_STORE **s, const char *key, PB_INT keyLength, const char *value,
                                       PB_INT valueLength);
PB_EXPORT void pbStoreSetValueInt(PB_STORE **s, PB_STRING *key, PB_INT value);
PB_EXPORT void pbStoreSetValueBool(PB_STORE **s, PB_STRING *key, PB_BOOL value);
PB_EXPORT void pbStoreSetValueIntCstr(PB_STORE **s, const char *key, PB_INT length, PB_INT value);
PB_EXPORT void pbStoreSetValueBoolCstr(PB_STORE **s, const char *key, PB_INT length, PB_BOOL value);
PB_EXPORT void pbStoreSetStore(PB_STORE **s, PB_STRING *key, PB_STORE *value);
PB_EXPORT void pbStoreSetStoreCstr(PB_STORE **s, const char *key, PB_INT length, PB_STORE *value);
PB_EXPORT void pbStoreDel(PB_STORE **s, PB_STRING *key);
PB_EXPORT void pbStoreDelCstr(PB_STORE **s, const char *key, PB_INT length);
PB_EXPORT void pbStoreClear(PB_STORE **s);

/* Arrays: appends an element under the next index key: the entry count in decimal ("0", "1", ...),
 * or the first higher index that is not taken yet. */
PB_EXPORT void pbStoreAppendStore(PB_STORE **s, PB_STORE *element);
PB_EXPORT void pbStoreAppendValue(PB_STORE **s, PB_STRING *element);

/* JSON text form: texts as JSON strings, sub-stores as JSON objects, entry order kept. Pretty text
 * puts each entry on a line of its own, indented by two blanks per level. Code points that are no
 * Unicode scalar value (surrogates, above U+10FFFF) have no JSON form and are written as U+FFFD. */
PB_EXPORT PB_STRING *pbStoreEncodeJson(PB_STORE *s, PB_BOOL pretty);
/* The same text as UTF-8 bytes (for files). */
PB_EXPORT PB_BUFFER *pbStoreEncodeJsonBuffer(PB_STORE *s, PB_BOOL pretty);
/* Null on malformed text; *error (when given; null or a string, which is released) gets a message
 * naming line and column, such as
 * "line 3, column 14: expected ':'" (lines and columns count from 1, columns in code points).
 * The top level must be an object; values must be strings, objects or arrays (an array becomes a
 * store keyed "0", "1", ...). Numbers, booleans, null, duplicate keys, bad escapes (lone
 * surrogates included), control characters in strings, trailing text and nesting deeper than
 * PB_STORE_JSON_MAX_DEPTH are errors. */
#define PB_STORE_JSON_MAX_DEPTH 128
PB_EXPORT PB_STORE *pbStoreTryDecodeJson(PB_STRING *text, PB_STRING **error);
/* For text written by hand (configuration files): with PB_STORE_JSON_FLAG_SCALARS a number is the text
 * it is written as ("8", "-1.5e3"), true and false are "true" and "false", and null leaves its key
 * (or array element) absent. Everything else as above. */
#define PB_STORE_JSON_FLAG_SCALARS 1
PB_EXPORT PB_STORE *pbStoreTryDecodeJsonWithFlags(PB_STRING *text, PB_INT flags, PB_STRING **error);
/* Decodes UTF-8 bytes; invalid UTF-8 is an error too. A leading byte order mark is skipped. */
PB_EXPORT PB_STORE *pbStoreTryDecodeJsonBuffer(PB_BUFFER *bytes, PB_STRING **error);
PB_EXPORT PB_STORE *pbStoreTryDecodeJsonCstr(const char *text, PB_INT length, PB_STRING **error);

PB_EXTERN_C_END

#endif
