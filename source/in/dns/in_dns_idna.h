/* Internationalized domain names (IDNA 2003: RFC 3490 with nameprep and Punycode).
 *
 * Labels are separated by U+002E, U+3002, U+FF0E or U+FF61; composed names always use U+002E. A
 * label is OK when ToASCII succeeds on it; the ASCII form of a label has 1 to 63 characters. A
 * label holding U+0000 is prepared as a whole, U+0000 included (nameprep allows it). The
 * public operations allow unassigned code points and do not apply the STD3 host name rules. */
#ifndef IN_DNS_IDNA_H
#define IN_DNS_IDNA_H

#include "pb/pb_string.h"
#include "pb/pb_vector.h"

PB_EXTERN_C_BEGIN

PB_EXPORT PB_BOOL inDnsIdnaLabelOk(PB_STRING *label);
/* Preconditions for both: the label is OK. */
PB_EXPORT PB_STRING *inDnsIdnaLabelToAscii(PB_STRING *label);
PB_EXPORT PB_STRING *inDnsIdnaLabelToUnicode(PB_STRING *label);

/* True when the name splits into at least one label and every label is OK. One trailing separator
 * is allowed; an empty name, a leading separator and two separators in a row are not. */
PB_EXPORT PB_BOOL inDnsIdnaDomainNameOk(PB_STRING *name);
/* The name converted label by label and joined with "." (a trailing separator is dropped).
 * Precondition: the name is OK. */
PB_EXPORT PB_STRING *inDnsIdnaDomainNameToAscii(PB_STRING *name);
PB_EXPORT PB_STRING *inDnsIdnaDomainNameToUnicode(PB_STRING *name);
/* Equal Unicode forms under case folding. Precondition: both names are OK. */
PB_EXPORT PB_BOOL inDnsIdnaDomainNameEquals(PB_STRING *nameA, PB_STRING *nameB);

/* The forms with explicit IDNA flags. */
PB_EXPORT PB_BOOL in___DnsIdnaLabelOk(PB_STRING *label, PB_BOOL allowUnassigned, PB_BOOL useStd3AsciiRules);
/* ToASCII; null on failure. */
PB_EXPORT PB_STRING *in___DnsIdnaLabelTryToAscii(PB_STRING *label, PB_BOOL allowUnassigned,
                                                 PB_BOOL useStd3AsciiRules);
/* ToUnicode; never fails: whenever a step fails the label comes back unchanged. */
PB_EXPORT PB_STRING *in___DnsIdnaLabelToUnicode(PB_STRING *label, PB_BOOL allowUnassigned,
                                                PB_BOOL useStd3AsciiRules);
/* The labels of a name as a vector of strings (unconverted), or null when the name is not OK. */
PB_EXPORT PB_VECTOR *in___DnsIdnaLabelsTrySplit(PB_STRING *name, PB_BOOL allowUnassigned,
                                               PB_BOOL useStd3AsciiRules);
/* The labels joined with "."; precondition: at least one label, every element a string. */
PB_EXPORT PB_STRING *in___DnsIdnaLabelsCompose(PB_VECTOR *labels);
PB_EXPORT PB_BOOL in___DnsIdnaDomainNameOk(PB_STRING *name, PB_BOOL allowUnassigned, PB_BOOL useStd3AsciiRules);
/* Precondition for both: the name is OK under the same flags. */
PB_EXPORT PB_STRING *in___DnsIdnaDomainNameToAscii(PB_STRING *name, PB_BOOL allowUnassigned,
                                                   PB_BOOL useStd3AsciiRules);
PB_EXPORT PB_STRING *in___DnsIdnaDomainNameToUnicode(PB_STRING *name, PB_BOOL allowUnassigned,
                                                     PB_BOOL useStd3AsciiRules);

PB_EXTERN_C_END

#endif
