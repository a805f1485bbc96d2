/* Private keys. Their text form and every trace name only the algorithm and size, never key material.
 *
 * Store: "type" (informational) and either "pkcs8" (unencrypted PKCS #8 DER, base64) or, when a
 * passphrase is configured, "encryptedPkcs8" (PKCS #8 encrypted with AES-256-CBC under PBKDF2, DER,
 * base64). Restore takes only that scheme (PBES2, PBKDF2 with HMAC-SHA-256, AES-256-CBC) with at most
 * CRY_PKEY_PRIVATE_PBKDF2_ITERATIONS_MAX iterations. The passphrase comes from cryPkeyPrivateSetStorePassphrase or, when none was set, from the
 * environment variable BRIVANTEQ_KEY_PASSPHRASE. An encrypted store restores only with the same
 * passphrase; an unencrypted one always restores.
 */
#ifndef CRY_PKEY_PRIVATE_H
#define CRY_PKEY_PRIVATE_H

#include "pb/pb_store.h"
#include "cry/cry_pem.h"
#include "cry/cry_pkey_public.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(cryPkeyPrivate, CRY_PKEY_PRIVATE);

#define CRY_PKEY_PRIVATE_PASSPHRASE_ENV "BRIVANTEQ_KEY_PASSPHRASE"

/* PBKDF2 iterations written into an encrypted store, and the most a restore accepts. The count is
 * read from the store and the derivation runs before the passphrase can be checked, so the bound
 * caps what one crafted store costs: at ten times the written count a restore stays well under a
 * second, leaving room to raise the written count later. */
#define CRY_PKEY_PRIVATE_PBKDF2_ITERATIONS 100000
#define CRY_PKEY_PRIVATE_PBKDF2_ITERATIONS_MAX 1000000

/* From a "PRIVATE KEY", "RSA PRIVATE KEY" or "EC PRIVATE KEY" PEM (unencrypted); null otherwise. */
PB_EXPORT CRY_PKEY_PRIVATE *cryPkeyPrivateTryCreateFromPem(CRY_PEM *pem);
/* An unencrypted "PRIVATE KEY" PEM. Handle with care: it holds the key in the clear. */
PB_EXPORT CRY_PEM *cryPkeyPrivateEncodeToPem(CRY_PKEY_PRIVATE *key);
PB_EXPORT CRY_PKEY_PUBLIC *cryPkeyPrivatePublicKey(CRY_PKEY_PRIVATE *key);
PB_EXPORT PB_STRING *cryPkeyPrivateType(CRY_PKEY_PRIVATE *key);
PB_EXPORT PB_INT cryPkeyPrivateBits(CRY_PKEY_PRIVATE *key);

PB_EXPORT PB_STORE *cryPkeyPrivateStore(CRY_PKEY_PRIVATE *key);
PB_EXPORT CRY_PKEY_PRIVATE *cryPkeyPrivateTryRestore(PB_STORE *store);

/* Sets the process-wide store passphrase (null: back to the environment variable). The empty
 * text means "no passphrase": stores are then written unencrypted. */
PB_EXPORT void cryPkeyPrivateSetStorePassphrase(PB_STRING *passphrase);

PB_EXTERN_C_END

#endif
