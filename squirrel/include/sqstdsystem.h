/* sqstdsystem.h - the system standard library: getenv, system, clock, time,
 * date, remove and rename. */
#ifndef SQSTDSYSTEM_H
#define SQSTDSYSTEM_H

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the functions into the table on top of the stack (which stays
 * there). */
SQRESULT sqstd_register_systemlib(HSQUIRRELVM v);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* SQSTDSYSTEM_H */
