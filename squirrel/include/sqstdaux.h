/* sqstdaux.h - error reporting helpers: handlers that print compile errors
 * and uncaught runtime errors (with the call stack and locals) through the
 * VM's error print function. */
#ifndef SQSTDAUX_H
#define SQSTDAUX_H

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Installs the compiler error handler ("SOURCE line = (L) column = (C) :
 * error MESSAGE") and the runtime error handler ("AN ERROR HAS OCCURED
 * [MESSAGE]" followed by the call stack). */
void sqstd_seterrorhandlers(HSQUIRRELVM v);
/* Prints the call stack and the locals of the running frames. */
void sqstd_printcallstack(HSQUIRRELVM v);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* SQSTDAUX_H */
