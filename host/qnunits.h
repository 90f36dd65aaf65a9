/// \file
/// Host units library: conversions between the host's unit texts ("LB/H",
/// "PCF", "DEG F", "BTU/H/FT/DEG F", ...), the project's unit system, and the
/// procedural layer's object reads and writes by object handles.
///
/// Int results are success when nonzero. The object handles are the two
/// opaque pointer-sized values by which the procedural layer names an object;
/// the module only passes them on.
#ifndef STPROP_HOST_QNUNITS_H
#define STPROP_HOST_QNUNITS_H

#include <cstddef>

#include "qnobject.h"

///@{
/// Whether the library is open; opening; closing. Conversions work in either
/// state.
QNHOST_API int units_is_open();
QNHOST_API int units_open();
QNHOST_API int units_close();
///@}

/// The project's unit system: 0 US customary, 1 metric, other = neither.
QNHOST_API int units_get_unit_type();

/// Converts *in from `from` to `to` into *out (in and out may be the same
/// number). On failure (unknown text, different dimensions) answers 0, leaves
/// *out untouched and writes a reason into message (at most
/// QN_NAME_LEN-1 characters; message may be null). opt1 and opt2 are the
/// caller's option texts ("" and "b" or "").
QNHOST_API int units_adjust(const char* from, const char* to, double* in, double* out,
                            char* message, const char* opt1, const char* opt2);

/// Writes into eq (cap bytes) the US customary equivalent of the dimension of
/// `units` (a mass flow gives "LB/H", a molar flow "LBMOL/H", a density
/// "PCF", ...) and converts *in to it into *out. Answers 0 for a text it does
/// not know (eq then empty).
QNHOST_API int units_get_eq_2(const char* units, char* eq, double* in, double* out,
                              const char* opt1, const char* opt2, std::size_t cap = QN_NAME_LEN);

/// Procedural-layer reads and writes of the object named by two handles.
/// Reads slot's number converted into `units`.
QNHOST_API int ob_get_and_adjust(void* handle_a, void* handle_b, const char* slot, double* number,
                                 const char* units);
/// Reads slot's number and its own units (units buffer of cap bytes).
QNHOST_API int ob_get_number_and_units(void* handle_a, void* handle_b, const char* slot,
                                       double* number, char* units, std::size_t cap = QN_NAME_LEN);
/// Writes number with units into slot. `out` (may be null) is not used;
/// message (may be null) receives a reason on failure.
QNHOST_API int ob_adjust_and_add(void* handle_a, void* handle_b, const char* slot, double number,
                                 const char* units, double* out, char* message);

#endif
