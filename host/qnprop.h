/// \file
/// Host property library: unit-converted slot reads, physical property
/// estimates by stream composition or by one named component, and component
/// lookups in the library's data file.
///
/// Estimates come in the library's units: heat capacity "CAL/G/DEG K",
/// viscosity "POISE", conductivity "CAL/CM/S/DEG K", surface tension
/// "DYNES/CM". A negative estimate means the library has none. Temperatures
/// are in "DEG K", pressures in "ATM"; the phase text is "liquid" or "gas".
#ifndef STPROP_HOST_QNPROP_H
#define STPROP_HOST_QNPROP_H

#include <cstddef>

#include "qnobject.h"

/// Starts the library: loads its data file when the store has none yet.
QNHOST_API void Prop32_Initialize();
/// Stops the library.
QNHOST_API void Prop32_Terminate();

/// Reads slot's number converted into `units`; nonzero on success.
QNHOST_API int GetSlotValueInUnits(CqnValueObject* object, const char* slot, double& number,
                                   const char* units);
/// The same through a pair: the value object first, then its stream.
QNHOST_API int GetSlotValueInUnits(CqnValueObject* object, CqnStream* stream, const char* slot,
                                   double& number, const char* units);

///@{
/// By the composition the object carries.
QNHOST_API double lib_cp_for_stream(CqnValueObject* object, double t_k, double p_atm,
                                    const char* phase);
QNHOST_API double lib_vis_for_stream(CqnValueObject* object, double t_k, double p_atm,
                                     const char* phase);
QNHOST_API double lib_cond_for_stream(CqnValueObject* object, double t_k, double p_atm,
                                      const char* phase);
QNHOST_API double lib_st_for_stream(CqnValueObject* object, double t_k, double p_atm,
                                    const char* phase);
///@}

///@{
/// For one named component.
QNHOST_API double lib_cp_for_phase(const char* component, double t_k, double p_atm,
                                   const char* phase);
QNHOST_API double lib_vis_for_phase(const char* component, double t_k, double p_atm,
                                    const char* phase);
QNHOST_API double lib_cond_for_phase(const char* component, double t_k, double p_atm,
                                     const char* phase);
QNHOST_API double lib_st_for_phase(const char* component, double t_k, double p_atm,
                                   const char* phase);
///@}

///@{
/// Writes into buffer (cap bytes, already holding a copy of component) the
/// corresponding gas (liquid) component's name; leaves it unchanged if none.
QNHOST_API void lib_comp_get_corsp_gas(const char* component, char* buffer,
                                       std::size_t cap = QN_NAME_LEN);
QNHOST_API void lib_comp_get_corsp_liq(const char* component, char* buffer,
                                       std::size_t cap = QN_NAME_LEN);
///@}

///@{
/// Nonzero when the library knows the component as a fluid, or as the target
/// of a component map.
QNHOST_API int lib_comp_is_qnd_fluid(const char* component);
QNHOST_API int lib_comp_is_qnd_map(const char* component);
///@}

/// The instance number under which the library's data file is opened, and
/// the file's name (cap bytes). Nonzero on success.
QNHOST_API int lib_prop_init_get_pxprop_file_name_api(unsigned long* instance, char* file,
                                                      std::size_t cap = QN_NAME_LEN);

#endif
