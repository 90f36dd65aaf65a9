/** \file
 * The module's export table: every export once, as data. Each row gives
 *
 *  - the export's function and its C++ type (result, parameters), checked
 *    against its declaration in stprop.h where the table is expanded;
 *  - its name: the plain name of a C-linkage export, the demangled
 *    signature of a C++-linkage one ("st_prop_remove_comp(CqnStream*)");
 *  - its dynamic symbol: the plain name, or the mangled name a host finds
 *    it under with dlsym;
 *  - the kinds of its parameters, one a parameter, separated by blanks;
 *  - the kind of its result.
 *
 * Parameter kinds (KIND, KIND:WIDTH or KIND=LABEL; "?" after a buffer: the
 * export accepts a null buffer):
 *
 *  | kind | parameter |
 *  |---|---|
 *  | object, stream, simobject, baseobject | CqnValueObject*, CqnStream*, CqnSimCaseObject*,
 * CqnBaseObject* | | handle_a handle_b | void*, void*: the two procedural handles of one object |
 *  | list_a list_b | void*, void*: one object's slot names and values lists (CStrList) |
 *  | null | void*, passed as null (reserved) |
 *  | text, units, file | const char*: a text, a units text, a database file |
 *  | project_file, project_name | const char*: the texts naming the project |
 *  | buffer:N | char*: an in/out text buffer of N bytes |
 *  | out:N | char*: an out text buffer of N bytes |
 *  | int, uint, code, double | int, uint32_t, int flow-query code, double |
 *  | length:N | int: a length within the buffer:N before it |
 *  | out_double, ref_double | double*, double&: a number written by the export |
 *  | basis | BasisType |
 *  | names4, locations4 | CqnString*, uint32_t*: four names and locations written |
 *  | parents | CStrList&: a list the export fills |
 *
 * Result kinds: void; one (always 1); bool (0 or 1); source (a
 * SimulatorSource, 0..7); phase (-1..7); flow (a double, 0 for an unknown
 * flow-query code); quotient (a double, never negative); number (any
 * double).
 *
 * Expand the table with a macro X(fn, name, symbol, sig, kinds, result),
 * where sig is the parenthesised (result type, parameter types...):
 *
 *     #define ROW(fn, name, symbol, sig, kinds, result) {name, symbol, kinds, result},
 *     const Row rows[] = {STPROP_EXPORT_TABLE(ROW)};
 *
 * STPROP_EXPORT_POINTER(fn, sig) is the export as a pointer of its exact
 * type (an overload selected by it).
 */
#ifndef STPROP_STPROP_EXPORTS_H
#define STPROP_STPROP_EXPORTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stprop.h"

namespace stprop_exports {

/** The function pointer type of a row's sig. */
template <typename R, typename... P>
using Pointer = R (*)(P...);

/** A row as data. */
struct Row {
  const char* name;   /**< plain name, or demangled signature */
  const char* symbol; /**< the dynamic symbol */
  const char* kinds;  /**< parameter kinds, blank-separated */
  const char* result; /**< result kind */
};

/** One parameter's kind, read from a row's kinds. */
struct Kind {
  std::string kind;      /**< "object", "buffer", ... */
  std::size_t width = 0; /**< N of KIND:N, else 0 */
  bool nullable = false; /**< "?": the export accepts null */
  std::string label;     /**< LABEL of KIND=LABEL, else the kind */
};

/** The kinds of a row, in parameter order. */
inline std::vector<Kind> parse_kinds(const char* kinds) {
  std::vector<Kind> out;
  std::string all = kinds ? kinds : "";
  std::size_t pos = 0;
  while (pos < all.size()) {
    std::size_t end = all.find(' ', pos);
    if (end == std::string::npos) end = all.size();
    std::string token = all.substr(pos, end - pos);
    pos = end + 1;
    if (token.empty()) continue;
    Kind k;
    if (auto eq = token.find('='); eq != std::string::npos) {
      k.label = token.substr(eq + 1);
      token.resize(eq);
    }
    if (!token.empty() && token.back() == '?') {
      k.nullable = true;
      token.pop_back();
    }
    if (auto colon = token.find(':'); colon != std::string::npos) {
      k.width = std::stoul(token.substr(colon + 1));
      token.resize(colon);
    }
    k.kind = token;
    if (k.label.empty()) k.label = k.kind;
    out.push_back(k);
  }
  return out;
}

/** The number of parameters of a function pointer type. */
template <typename R, typename... P>
constexpr std::size_t arity(R (*)(P...)) {
  return sizeof...(P);
}

}  // namespace stprop_exports

/** The parameter list of a parenthesised sig. */
#define STPROP_EXPORT_UNPAREN(...) __VA_ARGS__
/** A row's export as a pointer of the row's type. */
#define STPROP_EXPORT_POINTER(fn, sig) \
  static_cast<::stprop_exports::Pointer<STPROP_EXPORT_UNPAREN sig>>(&fn)

/** A C-linkage row: the name and the symbol are the function's name. */
#define STPROP_EXPORT_C(X, fn, sig, kinds, result) X(fn, #fn, #fn, sig, kinds, result)

/** The six phase flows of one simulator. */
#define STPROP_EXPORT_FLOWS(X, sim)                                                        \
  STPROP_EXPORT_C(X, st_prop_get_gas_mfr_for_##sim, (double, void*, void*, const char*),   \
                  "handle_a=object handle_b units", "number")                              \
  STPROP_EXPORT_C(X, st_prop_get_liq_mfr_for_##sim, (double, void*, void*, const char*),   \
                  "handle_a=object handle_b units", "number")                              \
  STPROP_EXPORT_C(X, st_prop_get_solid_mfr_for_##sim, (double, void*, void*, const char*), \
                  "handle_a=object handle_b units", "number")                              \
  STPROP_EXPORT_C(X, st_prop_get_gas_vfr_for_##sim, (double, void*, void*, const char*),   \
                  "handle_a=object handle_b units", "number")                              \
  STPROP_EXPORT_C(X, st_prop_get_liq_vfr_for_##sim, (double, void*, void*, const char*),   \
                  "handle_a=object handle_b units", "number")                              \
  STPROP_EXPORT_C(X, st_prop_get_solid_vfr_for_##sim, (double, void*, void*, const char*), \
                  "handle_a=object handle_b units", "number")

/** A flow-query dispatcher. */
#define STPROP_EXPORT_DISPATCH(X, fn)                              \
  STPROP_EXPORT_C(X, fn, (double, int, void*, void*, const char*), \
                  "code handle_a=object handle_b units", "flow")

/** One object in, nothing out. */
#define STPROP_EXPORT_ON_OBJECT(X, fn) \
  STPROP_EXPORT_C(X, fn, (void, CqnValueObject*), "object", "void")

/** The 96 exports, in the order of the module's export list. */
#define STPROP_EXPORT_TABLE(X)                                                                     \
  STPROP_EXPORT_C(X, st_prop_Initialize_api_init, (int, std::uint32_t, const char*, const char*),  \
                  "uint=user-instance project_file project_name", "bool")                          \
  STPROP_EXPORT_C(X, st_prop_terminate_init, (void), "", "void")                                   \
  STPROP_EXPORT_C(X, get_simulator_type_api, (int, CqnValueObject*, const char*), "object file",   \
                  "source")                                                                        \
  STPROP_EXPORT_C(X, check_which_sim_used, (int, const char*), "text=source-type", "source")       \
  STPROP_EXPORT_C(                                                                                 \
      X, ob_adjust_and_add_in_correct_base_type_api,                                               \
      (int, CqnValueObject*, const char*, double, const char*, const char*, const char*, int),     \
      "object text=slot double=value units=value-units units=units0 "                              \
      "units=units1 int=unit-type",                                                                \
      "one")                                                                                       \
  STPROP_EXPORT_C(                                                                                 \
      X, ob_adjust_and_add_in_correct_base_type,                                                   \
      (int, void*, void*, const char*, double, const char*, const char*, const char*, int),        \
      "handle_a=object handle_b text=slot double=value units=value-units "                         \
      "units=units0 units=units1 int=unit-type",                                                   \
      "one")                                                                                       \
  STPROP_EXPORT_C(X, CheckSlotForUnits, (int, CqnValueObject*, const char*, char*),                \
                  "object text=slot out:128?=units_out", "bool")                                   \
  STPROP_EXPORT_C(X, st_prop_get_value_and_units_from_list2,                                       \
                  (void, void*, void*, const char*, double*, char*),                               \
                  "list_a=object list_b text=slot out_double=value_out out:128=units_out", "void") \
  STPROP_EXPORT_C(X, st_prop_add_slot_values,                                                      \
                  (double, void*, void*, const char*, const char*, const char*),                   \
                  "list_a=object list_b text=slot1 text=slot2 text=slot3", "number")               \
  STPROP_EXPORT_C(X, st_prop_get_volume, (double, void*, void*, const char*, const char*),         \
                  "list_a=object list_b text=numerator-slot text=denominator-slot", "quotient")    \
  STPROP_EXPORT_C(X, st_prop_write_error_message,                                                  \
                  (void, void*, void*, void*, const char*, const char*),                           \
                  "handle_a=item handle_b null text=detail text=run-mode", "void")                 \
  STPROP_EXPORT_C(X, st_prop_setup_get_warning_slot_name, (int, int, char*),                       \
                  "int=number out:128=name_out", "one")                                            \
  STPROP_EXPORT_C(X, str_add_blanks_at_end, (void, char*, int),                                    \
                  "buffer:512=buffer length:512=length", "void")                                   \
  STPROP_EXPORT_DISPATCH(X, st_prop_get_gas_mfr)                                                   \
  STPROP_EXPORT_DISPATCH(X, st_prop_get_liq_mfr)                                                   \
  STPROP_EXPORT_DISPATCH(X, st_prop_get_solid_mfr)                                                 \
  STPROP_EXPORT_DISPATCH(X, st_prop_get_gas_vfr)                                                   \
  STPROP_EXPORT_DISPATCH(X, st_prop_get_liq_vfr)                                                   \
  STPROP_EXPORT_DISPATCH(X, st_prop_get_solid_vfr)                                                 \
  STPROP_EXPORT_C(X, st_prop_get_phase, (int, double, double, double, double),                     \
                  "double=first double=second double=third double=fourth", "phase")                \
  STPROP_EXPORT_ON_OBJECT(X, st_prop_check_tamrel_stream_api)                                      \
  STPROP_EXPORT_ON_OBJECT(X, st_prop_check_vokel_stream_api)                                       \
  STPROP_EXPORT_ON_OBJECT(X, st_prop_check_vokex_stream_api)                                       \
  STPROP_EXPORT_ON_OBJECT(X, st_prop_check_quesna_stream_api)                                      \
  STPROP_EXPORT_ON_OBJECT(X, st_prop_check_dalvor_stream_api)                                      \
  STPROP_EXPORT_ON_OBJECT(X, st_prop_check_morkin_stream_api)                                      \
  STPROP_EXPORT_ON_OBJECT(X, st_prop_check_zyk_stream_api)                                         \
  STPROP_EXPORT_C(X, st_prop_calculate_vap_density, (void, double, double, double, double*),       \
                  "double=pressure-psi double=temperature-f double=molecular-weight "              \
                  "out_double?=result",                                                            \
                  "void")                                                                          \
  STPROP_EXPORT_C(X, st_prop_check_heat_stream_tamrel, (int, CqnValueObject*), "object", "bool")   \
  STPROP_EXPORT_C(X, st_prop_check_heat_stream_vokel, (int, CqnValueObject*), "object", "bool")    \
  STPROP_EXPORT_C(X, st_prop_check_heat_stream_dalvor, (int, CqnValueObject*), "object", "bool")   \
  STPROP_EXPORT_C(X, st_prop_check_heat_stream_quesna, (int, CqnValueObject*), "object", "bool")   \
  STPROP_EXPORT_ON_OBJECT(X, st_prop_estimate_liq_Cp_api)                                          \
  STPROP_EXPORT_ON_OBJECT(X, st_prop_estimate_liq_vis_api)                                         \
  STPROP_EXPORT_ON_OBJECT(X, st_prop_estimate_liq_cond_api)                                        \
  STPROP_EXPORT_ON_OBJECT(X, st_prop_estimate_liq_st_api)                                          \
  STPROP_EXPORT_ON_OBJECT(X, st_prop_estimate_vap_Cp_api)                                          \
  STPROP_EXPORT_ON_OBJECT(X, st_prop_estimate_vap_vis_api)                                         \
  STPROP_EXPORT_ON_OBJECT(X, st_prop_estimate_vap_cond_api)                                        \
  STPROP_EXPORT_ON_OBJECT(X, st_prop_calc_vap_vol_flow)                                            \
  STPROP_EXPORT_ON_OBJECT(X, st_prop_calc_liq_vol_flow)                                            \
  STPROP_EXPORT_ON_OBJECT(X, st_prop_calc_sol_vol_flow)                                            \
  STPROP_EXPORT_ON_OBJECT(X, st_prop_calc_tot_vol_flow)                                            \
  STPROP_EXPORT_ON_OBJECT(X, st_prop_calc_tot_mass_density)                                        \
  STPROP_EXPORT_C(X, st_prop_get_all_prop_api, (void, CqnValueObject*, const char*),               \
                  "object text=phase", "void")                                                     \
  STPROP_EXPORT_C(X, st_prop_obtain_corresponding_gas, (void, char*), "buffer:128?=component",     \
                  "void")                                                                          \
  STPROP_EXPORT_C(X, st_prop_obtain_corresponding_liquid, (void, char*), "buffer:128?=component",  \
                  "void")                                                                          \
  STPROP_EXPORT_C(X, st_prop_obtain_corresponding_gas_api, (void, CqnBaseObject*, char*),          \
                  "baseobject buffer:128=component", "void")                                       \
  STPROP_EXPORT_C(X, st_prop_obtain_corresponding_liquid_api, (void, CqnBaseObject*, char*),       \
                  "baseobject buffer:128=component", "void")                                       \
  STPROP_EXPORT_FLOWS(X, tamrel)                                                                   \
  STPROP_EXPORT_FLOWS(X, vokel)                                                                    \
  STPROP_EXPORT_FLOWS(X, quesna)                                                                   \
  STPROP_EXPORT_FLOWS(X, fenwik)                                                                   \
  X(st_prop_get_value_from_list2,                                                                  \
    "st_prop_get_value_from_list2(void*, void*, char*, char*, double&)",                           \
    "_Z28st_prop_get_value_from_list2PvS_PcS0_Rd", (int, void*, void*, char*, char*, double&),     \
    "list_a=object list_b buffer:256=slot out:256=first_item_out ref_double=value_out", "bool")    \
  X(st_prop_get_comp_info_tamrel, "st_prop_get_comp_info_tamrel(CqnSimCaseObject*)",               \
    "_Z28st_prop_get_comp_info_tamrelP16CqnSimCaseObject", (void, CqnSimCaseObject*), "simobject", \
    "void")                                                                                        \
  X(st_prop_get_comp_info_vokel, "st_prop_get_comp_info_vokel(CqnSimCaseObject*)",                 \
    "_Z27st_prop_get_comp_info_vokelP16CqnSimCaseObject", (void, CqnSimCaseObject*), "simobject",  \
    "void")                                                                                        \
  X(st_prop_get_comp_info_quesna, "st_prop_get_comp_info_quesna(CqnSimCaseObject*)",               \
    "_Z28st_prop_get_comp_info_quesnaP16CqnSimCaseObject", (void, CqnSimCaseObject*), "simobject", \
    "void")                                                                                        \
  X(st_prop_get_comp_info_dalvor, "st_prop_get_comp_info_dalvor(CqnSimCaseObject*)",               \
    "_Z28st_prop_get_comp_info_dalvorP16CqnSimCaseObject", (void, CqnSimCaseObject*), "simobject", \
    "void")                                                                                        \
  X(st_prop_get_comp_info_morkin, "st_prop_get_comp_info_morkin(CqnSimCaseObject*)",               \
    "_Z28st_prop_get_comp_info_morkinP16CqnSimCaseObject", (void, CqnSimCaseObject*), "simobject", \
    "void")                                                                                        \
  X(st_prop_get_comp_map_all, "st_prop_get_comp_map_all(CqnValueObject*, char*, char*)",           \
    "_Z24st_prop_get_comp_map_allP14CqnValueObjectPcS1_", (void, CqnValueObject*, char*, char*),   \
    "object buffer:128=sim_name out:128=result", "void")                                           \
  X(st_prop_get_comp_map_all, "st_prop_get_comp_map_all(CqnStream*, char*, char*)",                \
    "_Z24st_prop_get_comp_map_allP9CqnStreamPcS1_", (void, CqnStream*, char*, char*),              \
    "stream buffer:128=sim_name out:128=result", "void")                                           \
  X(st_prop_get_comp_map_tamrel, "st_prop_get_comp_map_tamrel(CqnValueObject*, char*, char*)",     \
    "_Z27st_prop_get_comp_map_tamrelP14CqnValueObjectPcS1_",                                       \
    (void, CqnValueObject*, char*, char*), "object buffer:128=sim_name out:128=result", "void")    \
  X(st_prop_get_comp_map_vokel, "st_prop_get_comp_map_vokel(CqnValueObject*, char*, char*)",       \
    "_Z26st_prop_get_comp_map_vokelP14CqnValueObjectPcS1_", (void, CqnValueObject*, char*, char*), \
    "object buffer:128=sim_name out:128=result", "void")                                           \
  X(st_prop_get_comp_map_quesna, "st_prop_get_comp_map_quesna(CqnValueObject*, char*, char*)",     \
    "_Z27st_prop_get_comp_map_quesnaP14CqnValueObjectPcS1_",                                       \
    (void, CqnValueObject*, char*, char*), "object buffer:128=sim_name out:128=result", "void")    \
  X(st_prop_get_comp_map_dalvor, "st_prop_get_comp_map_dalvor(CqnValueObject*, char*, char*)",     \
    "_Z27st_prop_get_comp_map_dalvorP14CqnValueObjectPcS1_",                                       \
    (void, CqnValueObject*, char*, char*), "object buffer:128=sim_name out:128=result", "void")    \
  X(st_prop_get_comp_map_morkin, "st_prop_get_comp_map_morkin(CqnValueObject*, char*, char*)",     \
    "_Z27st_prop_get_comp_map_morkinP14CqnValueObjectPcS1_",                                       \
    (void, CqnValueObject*, char*, char*), "object buffer:128=sim_name out:128=result", "void")    \
  X(st_prop_get_comp_parents, "st_prop_get_comp_parents(char const*, CStrList&)",                  \
    "_Z24st_prop_get_comp_parentsPKcR8CStrList", (int, const char*, CStrList&),                    \
    "text=object-name parents", "bool")                                                            \
  X(st_prop_create_comp, "st_prop_create_comp(CqnStream*, CqnString*, unsigned int*, BasisType)",  \
    "_Z19st_prop_create_compP9CqnStreamP9CqnStringPj9BasisType",                                   \
    (int, CqnStream*, CqnString*, std::uint32_t*, BasisType), "stream names4 locations4 basis",    \
    "bool")                                                                                        \
  X(st_prop_create_comp, "st_prop_create_comp(CqnStream*)", "_Z19st_prop_create_compP9CqnStream",  \
    (int, CqnStream*), "stream", "bool")                                                           \
  X(st_prop_create_comp, "st_prop_create_comp(CqnValueObject*, CqnString*, unsigned int*)",        \
    "_Z19st_prop_create_compP14CqnValueObjectP9CqnStringPj",                                       \
    (int, CqnValueObject*, CqnString*, std::uint32_t*), "object names4 locations4", "bool")        \
  X(st_prop_has_valid_comp,                                                                        \
    "st_prop_has_valid_comp(CqnStream*, CqnString*, unsigned int*, BasisType)",                    \
    "_Z22st_prop_has_valid_compP9CqnStreamP9CqnStringPj9BasisType",                                \
    (int, CqnStream*, CqnString*, std::uint32_t*, BasisType), "stream names4 locations4 basis",    \
    "bool")                                                                                        \
  X(st_prop_has_valid_comp, "st_prop_has_valid_comp(CqnStream*)",                                  \
    "_Z22st_prop_has_valid_compP9CqnStream", (int, CqnStream*), "stream", "bool")                  \
  X(st_prop_has_valid_comp, "st_prop_has_valid_comp(CqnValueObject*, CqnString*, unsigned int*)",  \
    "_Z22st_prop_has_valid_compP14CqnValueObjectP9CqnStringPj",                                    \
    (int, CqnValueObject*, CqnString*, std::uint32_t*), "object names4 locations4", "bool")        \
  X(st_prop_has_valid_comp, "st_prop_has_valid_comp(CqnValueObject*)",                             \
    "_Z22st_prop_has_valid_compP14CqnValueObject", (int, CqnValueObject*), "object", "bool")       \
  X(st_prop_remove_comp, "st_prop_remove_comp(CqnValueObject*)",                                   \
    "_Z19st_prop_remove_compP14CqnValueObject", (void, CqnValueObject*), "object", "void")         \
  X(st_prop_remove_comp, "st_prop_remove_comp(CqnStream*)", "_Z19st_prop_remove_compP9CqnStream",  \
    (void, CqnStream*), "stream", "void")

#endif
