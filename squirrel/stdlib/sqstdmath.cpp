// sqstdmath.cpp - math functions over the VM's numbers, rand/srand, PI and
// RAND_MAX. Results are computed in double and stored as the VM's float.
#include <cmath>
#include <cstdlib>

#include "sqstdinternal.h"
#include "sqstdmath.h"

namespace sqstd {

namespace {

// Integer arguments are read through sq_getfloat too.
double Arg(HSQUIRRELVM v, SQInteger idx) {
  SQFloat f = 0;
  sq_getfloat(v, idx, &f);
  return static_cast<double>(f);
}

// Argument 2 is the number, since slot 1 holds `this`. One float is returned.
template <double (*F)(double)>
SQInteger Unary(HSQUIRRELVM v) {
  sq_pushfloat(v, static_cast<SQFloat>(F(Arg(v, 2))));
  return 1;
}

template <double (*F)(double, double)>
SQInteger Binary(HSQUIRRELVM v) {
  // Passes the arguments in call order, so atan2 takes y first and pow takes the base first.
  sq_pushfloat(v, static_cast<SQFloat>(F(Arg(v, 2), Arg(v, 3))));
  return 1;
}

double Sqrt(double x) { return std::sqrt(x); }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }
double Atan(double x) { return std::atan(x); }
double Log(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Exp(double x) { return std::exp(x); }
double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }
double Fabs(double x) { return std::fabs(x); }
double Atan2(double y, double x) { return std::atan2(y, x); }
double Pow(double x, double y) { return std::pow(x, y); }

// Integer absolute value over the full 64 bits (floats are truncated);
// the most negative integer wraps to itself.
SQInteger MathAbs(HSQUIRRELVM v) {
  SQInteger i = 0;
  sq_getinteger(v, 2, &i);
  uint64_t u = static_cast<uint64_t>(i);
  // Negating in unsigned arithmetic avoids signed overflow: -5 gives 5.
  sq_pushinteger(v, static_cast<SQInteger>(i < 0 ? 0 - u : u));
  return 1;
}

SQInteger MathSrand(HSQUIRRELVM v) {
  SQInteger seed = 0;
  sq_getinteger(v, 2, &seed);
  // Truncated to unsigned int; the same seed gives the same rand sequence.
  std::srand(static_cast<unsigned>(seed));
  return 0;
}

SQInteger MathRand(HSQUIRRELVM v) {
  // The result lies in 0..RAND_MAX, which is also exported below.
  sq_pushinteger(v, std::rand());
  return 1;
}

const SQRegFunction kMathGlobals[] = {
    {"sqrt", Unary<Sqrt>, 2, ".n"},
    {"sin", Unary<Sin>, 2, ".n"},
    {"cos", Unary<Cos>, 2, ".n"},
    {"asin", Unary<Asin>, 2, ".n"},
    {"acos", Unary<Acos>, 2, ".n"},
    {"log", Unary<Log>, 2, ".n"},
    {"log10", Unary<Log10>, 2, ".n"},
    {"tan", Unary<Tan>, 2, ".n"},
    {"atan", Unary<Atan>, 2, ".n"},
    {"atan2", Binary<Atan2>, 3, ".nn"},
    {"pow", Binary<Pow>, 3, ".nn"},
    {"floor", Unary<Floor>, 2, ".n"},
    {"ceil", Unary<Ceil>, 2, ".n"},
    {"exp", Unary<Exp>, 2, ".n"},
    {"srand", MathSrand, 2, ".n"},
    {"rand", MathRand, 1, nullptr},
    {"fabs", Unary<Fabs>, 2, ".n"},
    {"abs", MathAbs, 2, ".n"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

}  // namespace sqstd

extern "C" SQRESULT sqstd_register_mathlib(HSQUIRRELVM v) {
  // Registers into the table on top of the stack. After a key and a value are pushed, that table
  // sits at -3.
  sqstd::RegisterFunctions(v, -1, sqstd::kMathGlobals);
  sq_pushstring(v, "RAND_MAX", -1);
  sq_pushinteger(v, RAND_MAX);
  sq_newslot(v, -3, SQFalse);
  sq_pushstring(v, "PI", -1);
  sq_pushfloat(v, static_cast<SQFloat>(3.14159265358979323846));
  sq_newslot(v, -3, SQFalse);
  return SQ_OK;
}
