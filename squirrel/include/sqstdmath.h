/* sqstdmath.h - the math standard library: sqrt, sin, cos, tan, asin, acos,
 * atan, atan2, log, log10, exp, pow, floor, ceil, fabs, abs, rand, srand
 * and the constants PI and RAND_MAX. */
#ifndef SQSTDMATH_H
#define SQSTDMATH_H

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the functions and constants into the table on top of the stack
 * (which stays there). */
SQRESULT sqstd_register_mathlib(HSQUIRRELVM v);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* SQSTDMATH_H */
