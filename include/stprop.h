/** \file
 * stprop: stream completion and property module for the host's sizing and
 * cost-evaluation application.
 *
 * The host loads the module into its own process and calls these exports on
 * its own objects (value objects, streams, simulator-case objects) or on the
 * two opaque object handles of its procedural layer. The module completes
 * imported streams by each process simulator's conventions, keeps or
 * estimates their properties, answers phase-flow questions and builds
 * composition objects. It keeps only the state these comments name.
 *
 * Failures are quiet: a missing input gives 0 or the named default, results
 * of writes and conversions are not looked at, and nothing but the result
 * named here crosses back to the host. Calls come from one thread, one at a
 * time; st_prop_Initialize_api_init comes first.
 *
 * Exports below use C linkage under their plain names, except the
 * component functions and st_prop_get_value_from_list2, which use C++
 * linkage (type-decorated names, overloads).
 */
#ifndef STPROP_STPROP_H
#define STPROP_STPROP_H

/* From C, the header declares the plain-named exports and the shared
 * enumerations; the host objects are then incomplete types passed by
 * pointer. The C++-linkage exports at the end need a C++ compiler. */
#include <stdint.h>

#ifdef __cplusplus
#include <cstdint>

#include "host/qnobject.h"
#else

typedef struct CqnBaseObject CqnBaseObject;
typedef struct CqnValueObject CqnValueObject;
#endif

/** @name The module's version
 * The release this header belongs to. The shared library carries the same
 * version, and STPROP_VERSION_MAJOR as its SONAME suffix (libstprop.so.0). */
///@{
/** Incompatible changes of the exports. */
#define STPROP_VERSION_MAJOR 0
/** Compatible additions. */
#define STPROP_VERSION_MINOR 1
/** Fixes. */
#define STPROP_VERSION_PATCH 0
/** "MAJOR.MINOR.PATCH". */
#define STPROP_VERSION_STRING "0.1.0"
///@}
/** One number for comparisons: major * 10000 + minor * 100 + patch. */
#define STPROP_VERSION \
  (STPROP_VERSION_MAJOR * 10000 + STPROP_VERSION_MINOR * 100 + STPROP_VERSION_PATCH)

/** Marks an export: default visibility in a module built hidden. */
#define STPROP_EXPORT __attribute__((visibility("default")))
#ifdef __cplusplus
/** An export with C linkage, under its plain name. */
#define STPROP_API extern "C" STPROP_EXPORT
/** An export with C++ linkage, under its type-decorated name. */
#define STPROP_CXX_API STPROP_EXPORT
#else
#define STPROP_API STPROP_EXPORT
#endif

/** Which process simulator wrote the imported data (get_simulator_type_api). */
enum SimulatorSource {
  SIM_SOURCE_NONE = 0,
  SIM_SOURCE_TAMREL = 1,
  SIM_SOURCE_MORKIN = 2,
  SIM_SOURCE_DALVOR = 3,
  SIM_SOURCE_VOKEL = 4, /**< vokel and vokex */
  SIM_SOURCE_QUESNA = 5,
  SIM_SOURCE_ZYK = 6,
  SIM_SOURCE_ORLENT = 7, /**< recognised, served by no routine of the module */
};

/** Flow-query simulator codes of the phase flow queries. */
enum FlowQueryCode {
  FLOW_QUERY_TAMREL = 1,
  FLOW_QUERY_TAMREL_ALT = 3,
  FLOW_QUERY_VOKEL = 4,
  FLOW_QUERY_QUESNA = 6,
  FLOW_QUERY_FENWIK = 8,
};

/** How a stream was reached along a chain of base streams. */
enum BasisType {
  BASIS_AT_REFERENCE = 0, /**< through an '@' reference */
  BASIS_DIRECT = 1,       /**< the caller's own stream, a '$' or an empty reference */
  BASIS_OTHER = 2,        /**< any other reference */
};

/* ---- Lifecycle and identification ------------------------------------- */

/** Starts the property library and opens the project and its "proc"
 * simulator case; 1 when already initialised, else whether the simulator
 * case is valid. */
STPROP_API int st_prop_Initialize_api_init(uint32_t user_instance, const char* project_a,
                                           const char* project_b);
/** Stops the property library and releases the project and simulator case. */
STPROP_API void st_prop_terminate_init(void);
/** The SimulatorSource of the project whose sizer options live in file. */
STPROP_API int get_simulator_type_api(CqnValueObject* object, const char* file);
/** The SimulatorSource named by a source-type text. */
STPROP_API int check_which_sim_used(const char* source_type);

/* ---- Slot services and messages --------------------------------------- */

/** Writes value (in value_units) into slot in the project's unit system, or
 * in the slot's own units when it has some; returns 1. */
STPROP_API int ob_adjust_and_add_in_correct_base_type_api(CqnValueObject* object, const char* slot,
                                                          double value, const char* value_units,
                                                          const char* units_type0,
                                                          const char* units_type1, int unit_type);
/** The same write for an object named by the procedural handles; returns 1. */
STPROP_API int ob_adjust_and_add_in_correct_base_type(void* handle_a, void* handle_b,
                                                      const char* slot, double value,
                                                      const char* value_units,
                                                      const char* units_type0,
                                                      const char* units_type1, int unit_type);
/** 1 with the slot's own units in units_out (128 bytes) when it has some. */
STPROP_API int CheckSlotForUnits(CqnValueObject* object, const char* slot, char* units_out);
/** Number and units (128 bytes) of a slot held in the host's slot lists. */
STPROP_API void st_prop_get_value_and_units_from_list2(void* list_a, void* list_b, const char* slot,
                                                       double* value_out, char* units_out);
/** Sum of three slots of the host's slot lists (absent or not a number: 0). */
STPROP_API double st_prop_add_slot_values(void* list_a, void* list_b, const char* first_slot,
                                          const char* second_slot, const char* third_slot);
/** Quotient of two slots of the host's slot lists, 0 unless both are > 0. */
STPROP_API double st_prop_get_volume(void* list_a, void* list_b, const char* slot_numerator,
                                     const char* slot_denominator);
/** Reports that an item cannot be sized, to the user or with the item. */
STPROP_API void st_prop_write_error_message(void* item_a, void* item_b, void* item_c,
                                            const char* detail, const char* run_mode);
/** "Warning NN" for number into name_out (128 bytes); returns 1. */
STPROP_API int st_prop_setup_get_warning_slot_name(int number, char* name_out);
/** Replaces every zero byte among the first length bytes by a blank. */
STPROP_API void str_add_blanks_at_end(char* buffer, int length);

/* ---- Phase flow queries (code = flow-query simulator code) ------------ */

///@{
/** Gas, liquid and solid mass flows (mfr) and volumetric flows (vfr) of the
 * object named by the handles, in units; 0.0 for an unknown code. */
STPROP_API double st_prop_get_gas_mfr(int code, void* handle_a, void* handle_b, const char* units);
STPROP_API double st_prop_get_liq_mfr(int code, void* handle_a, void* handle_b, const char* units);
STPROP_API double st_prop_get_solid_mfr(int code, void* handle_a, void* handle_b,
                                        const char* units);
STPROP_API double st_prop_get_gas_vfr(int code, void* handle_a, void* handle_b, const char* units);
STPROP_API double st_prop_get_liq_vfr(int code, void* handle_a, void* handle_b, const char* units);
STPROP_API double st_prop_get_solid_vfr(int code, void* handle_a, void* handle_b,
                                        const char* units);
///@}

///@{
/** The same for the tamrel simulator (flow-query codes 1 and 3). */
STPROP_API double st_prop_get_gas_mfr_for_tamrel(void* handle_a, void* handle_b, const char* units);
STPROP_API double st_prop_get_liq_mfr_for_tamrel(void* handle_a, void* handle_b, const char* units);
STPROP_API double st_prop_get_solid_mfr_for_tamrel(void* handle_a, void* handle_b,
                                                   const char* units);
STPROP_API double st_prop_get_gas_vfr_for_tamrel(void* handle_a, void* handle_b, const char* units);
STPROP_API double st_prop_get_liq_vfr_for_tamrel(void* handle_a, void* handle_b, const char* units);
STPROP_API double st_prop_get_solid_vfr_for_tamrel(void* handle_a, void* handle_b,
                                                   const char* units);
///@}
///@{
/** The same for the vokel simulator (flow-query code 4). */
STPROP_API double st_prop_get_gas_mfr_for_vokel(void* handle_a, void* handle_b, const char* units);
STPROP_API double st_prop_get_liq_mfr_for_vokel(void* handle_a, void* handle_b, const char* units);
STPROP_API double st_prop_get_solid_mfr_for_vokel(void* handle_a, void* handle_b,
                                                  const char* units);
STPROP_API double st_prop_get_gas_vfr_for_vokel(void* handle_a, void* handle_b, const char* units);
STPROP_API double st_prop_get_liq_vfr_for_vokel(void* handle_a, void* handle_b, const char* units);
STPROP_API double st_prop_get_solid_vfr_for_vokel(void* handle_a, void* handle_b,
                                                  const char* units);
///@}
///@{
/** The same for the quesna simulator (flow-query code 6). */
STPROP_API double st_prop_get_gas_mfr_for_quesna(void* handle_a, void* handle_b, const char* units);
STPROP_API double st_prop_get_liq_mfr_for_quesna(void* handle_a, void* handle_b, const char* units);
STPROP_API double st_prop_get_solid_mfr_for_quesna(void* handle_a, void* handle_b,
                                                   const char* units);
STPROP_API double st_prop_get_gas_vfr_for_quesna(void* handle_a, void* handle_b, const char* units);
STPROP_API double st_prop_get_liq_vfr_for_quesna(void* handle_a, void* handle_b, const char* units);
STPROP_API double st_prop_get_solid_vfr_for_quesna(void* handle_a, void* handle_b,
                                                   const char* units);
///@}
///@{
/** The same for the fenwik simulator (flow-query code 8). */
STPROP_API double st_prop_get_gas_mfr_for_fenwik(void* handle_a, void* handle_b, const char* units);
STPROP_API double st_prop_get_liq_mfr_for_fenwik(void* handle_a, void* handle_b, const char* units);
STPROP_API double st_prop_get_solid_mfr_for_fenwik(void* handle_a, void* handle_b,
                                                   const char* units);
STPROP_API double st_prop_get_gas_vfr_for_fenwik(void* handle_a, void* handle_b, const char* units);
STPROP_API double st_prop_get_liq_vfr_for_fenwik(void* handle_a, void* handle_b, const char* units);
STPROP_API double st_prop_get_solid_vfr_for_fenwik(void* handle_a, void* handle_b,
                                                   const char* units);
///@}

/** Which of four phase quantities are present (> 0), as one code -1..7. */
STPROP_API int st_prop_get_phase(double first, double second, double third, double fourth);

/* ---- Stream checks ----------------------------------------------------- */

///@{
/** Complete an imported material stream by its simulator's conventions. */
STPROP_API void st_prop_check_tamrel_stream_api(CqnValueObject* stream);
STPROP_API void st_prop_check_vokel_stream_api(CqnValueObject* stream);
STPROP_API void st_prop_check_vokex_stream_api(CqnValueObject* stream);
STPROP_API void st_prop_check_quesna_stream_api(CqnValueObject* stream);
STPROP_API void st_prop_check_dalvor_stream_api(CqnValueObject* stream);
STPROP_API void st_prop_check_morkin_stream_api(CqnValueObject* stream);
STPROP_API void st_prop_check_zyk_stream_api(CqnValueObject* stream);
///@}
/** Ideal-gas density (PCF) from PSI, DEG F and molecular weight; result
 * untouched at or below absolute zero. */
STPROP_API void st_prop_calculate_vap_density(double pressure_psi, double temperature_f,
                                              double molecular_weight, double* result);

///@{
/** 1 when the object is an energy (heat or work) stream, else 0. */
STPROP_API int st_prop_check_heat_stream_tamrel(CqnValueObject* stream);
STPROP_API int st_prop_check_heat_stream_vokel(CqnValueObject* stream);
STPROP_API int st_prop_check_heat_stream_dalvor(CqnValueObject* stream);
STPROP_API int st_prop_check_heat_stream_quesna(CqnValueObject* stream);
///@}

/* ---- Property estimation and derived flows ----------------------------- */

///@{
/** Keep the simulator's liquid property on the simulator-case object, or
 * estimate it onto the project stream of the same name. */
STPROP_API void st_prop_estimate_liq_Cp_api(CqnValueObject* object);
STPROP_API void st_prop_estimate_liq_vis_api(CqnValueObject* object);
STPROP_API void st_prop_estimate_liq_cond_api(CqnValueObject* object);
STPROP_API void st_prop_estimate_liq_st_api(CqnValueObject* object);
///@}
///@{
/** The same for the vapour properties. */
STPROP_API void st_prop_estimate_vap_Cp_api(CqnValueObject* object);
STPROP_API void st_prop_estimate_vap_vis_api(CqnValueObject* object);
STPROP_API void st_prop_estimate_vap_cond_api(CqnValueObject* object);
///@}
///@{
/** Keep or derive a phase's (or the total) volumetric flow. */
STPROP_API void st_prop_calc_vap_vol_flow(CqnValueObject* object);
STPROP_API void st_prop_calc_liq_vol_flow(CqnValueObject* object);
STPROP_API void st_prop_calc_sol_vol_flow(CqnValueObject* object);
STPROP_API void st_prop_calc_tot_vol_flow(CqnValueObject* object);
///@}
/** Derive a missing total mass density from the phase volumetric flows. */
STPROP_API void st_prop_calc_tot_mass_density(CqnValueObject* object);
/** All seven properties, then the four volumetric flows, unless solid. */
STPROP_API void st_prop_get_all_prop_api(CqnValueObject* object, const char* phase);
///@{
/** Corresponding gas (liquid) component of a name, in place (128 bytes). */
STPROP_API void st_prop_obtain_corresponding_gas(char* component);
STPROP_API void st_prop_obtain_corresponding_liquid(char* component);
///@}
///@{
/** The same, preferring the answer kept on the object's project stream. */
STPROP_API void st_prop_obtain_corresponding_gas_api(CqnBaseObject* object, char* component);
STPROP_API void st_prop_obtain_corresponding_liquid_api(CqnBaseObject* object, char* component);
///@}

/* ---- C++ linkage: components, composition objects, one list reader ----- */

#ifdef __cplusplus

/** Where a component (or a composition slot) was found. */
enum ComponentLocation : std::uint32_t {
  COMP_LOC_SIMCASE = 2000,   /**< on a simulator-case object (or the value object) */
  COMP_LOC_STREAM = 2001,    /**< on a stream, or through a reference of kind 1 */
  COMP_LOC_BASE_AT = 2003,   /**< through a base stream reached by an '@' reference */
  COMP_LOC_NOT_FOUND = 2004, /**< not found */
};

/** First item of a slot of the host's slot lists, as text (256 bytes) and
 * number; 0 only when out of memory. */
STPROP_CXX_API int st_prop_get_value_from_list2(void* list_a, void* list_b, char* slot,
                                                char* first_item_out, double& value_out);

///@{
/** Condense a simulator-case object's component data into "Component 1".."4"
 * and their flows. */
STPROP_CXX_API void st_prop_get_comp_info_tamrel(CqnSimCaseObject* object);
STPROP_CXX_API void st_prop_get_comp_info_vokel(CqnSimCaseObject* object);
STPROP_CXX_API void st_prop_get_comp_info_quesna(CqnSimCaseObject* object);
STPROP_CXX_API void st_prop_get_comp_info_dalvor(CqnSimCaseObject* object);
STPROP_CXX_API void st_prop_get_comp_info_morkin(CqnSimCaseObject* object);
///@}

///@{
/** Property library name (128 bytes, empty when none) of a simulator's
 * component name, by the simulator type of the object or of the module's
 * simulator case. */
STPROP_CXX_API void st_prop_get_comp_map_all(CqnValueObject* object, char* sim_name, char* result);
STPROP_CXX_API void st_prop_get_comp_map_all(CqnStream* stream, char* sim_name, char* result);
STPROP_CXX_API void st_prop_get_comp_map_tamrel(CqnValueObject* object, char* sim_name,
                                                char* result);
STPROP_CXX_API void st_prop_get_comp_map_vokel(CqnValueObject* object, char* sim_name,
                                               char* result);
STPROP_CXX_API void st_prop_get_comp_map_quesna(CqnValueObject* object, char* sim_name,
                                                char* result);
STPROP_CXX_API void st_prop_get_comp_map_dalvor(CqnValueObject* object, char* sim_name,
                                                char* result);
STPROP_CXX_API void st_prop_get_comp_map_morkin(CqnValueObject* object, char* sim_name,
                                                char* result);
///@}
/** Parents of an object of the property library's data file; 0 when it
 * cannot be opened. */
STPROP_CXX_API int st_prop_get_comp_parents(const char* object_name, CStrList& parents);

///@{
/** Build the composition object of a stream (or value object); 1 when built
 * without error. names[4] and locations[4] receive the stored names and the
 * ComponentLocation codes. */
STPROP_CXX_API int st_prop_create_comp(CqnStream* stream, CqnString* names,
                                       std::uint32_t* locations, BasisType basis);
STPROP_CXX_API int st_prop_create_comp(CqnStream* stream);
STPROP_CXX_API int st_prop_create_comp(CqnValueObject* object, CqnString* names,
                                       std::uint32_t* locations);
///@}
///@{
/** 1 when the object has, or now has, a usable composition object. */
STPROP_CXX_API int st_prop_has_valid_comp(CqnStream* stream, CqnString* names,
                                          std::uint32_t* locations, BasisType basis);
STPROP_CXX_API int st_prop_has_valid_comp(CqnStream* stream);
STPROP_CXX_API int st_prop_has_valid_comp(CqnValueObject* object, CqnString* names,
                                          std::uint32_t* locations);
STPROP_CXX_API int st_prop_has_valid_comp(CqnValueObject* object);
///@}
///@{
/** Delete the composition object and its bookkeeping slots. */
STPROP_CXX_API void st_prop_remove_comp(CqnValueObject* object);
STPROP_CXX_API void st_prop_remove_comp(CqnStream* stream);
///@}

#endif /* __cplusplus */

#endif
