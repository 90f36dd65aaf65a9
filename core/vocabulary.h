// The stream slot vocabulary: every slot name the module reads or writes,
// the named objects around the streams, and the unit triples of its writes.
// Each name is spelled once, here; code uses the constants, never the texts,
// so a misspelt slot cannot be written twice.
#ifndef STPROP_CORE_VOCABULARY_H
#define STPROP_CORE_VOCABULARY_H

namespace stprop {

// A unit triple: the working units a value is computed in, the units stored
// under unit type 0 (US customary) and under unit type 1 (metric).
struct UnitTriple {
  // The units the number is in when write_in_units hands it over, and so the starting point of
  // every conversion; a value computed in other units would be stored wrongly scaled with no
  // error.
  const char* working;
  // Target when unit_type is 0. Units the slot already has are applied after it, so they decide
  // what is finally stored.
  const char* type0;
  // Target when unit_type is 1. For a unit_type other than 0 or 1 neither target is used, and the
  // value stays in the working units unless the slot has its own.
  const char* type1;
};

namespace units {
// The three texts are matched by position, so swapping two still compiles but changes the stored
// units. Here 100 LB/H stays 100 under type 0 and becomes about 45.36 KG/H under type 1.
inline constexpr UnitTriple kMassFlow{"LB/H", "LB/H", "KG/H"};
// The one triple whose working units differ from its type 0 units, so both unit types need a real
// conversion: 80 CFH becomes about 9.97 GPM or 0.629 L/S. If a conversion fails, the number is
// written still labelled CFH.
inline constexpr UnitTriple kVolumetricFlow{"CFH", "GPM", "L/S"};
// Water's 62.4 PCF becomes about 1000 KG/M3 under type 1.
inline constexpr UnitTriple kMassDensity{"PCF", "PCF", "KG/M3"};
// Both units give practically the same number, 1 BTU/LB/DEG F being about 1 CAL/G/DEG K, so an
// unchanged number after conversion is no sign of failure.
inline constexpr UnitTriple kHeatCapacity{"BTU/LB/DEG F", "BTU/LB/DEG F", "CAL/G/DEG K"};
// One centipoise is exactly one millipascal second, so only the units text changes under type 1.
inline constexpr UnitTriple kViscosity{"CPOISE", "CPOISE", "MPA-S"};
// Under type 1 a value of 1 becomes about 1.73 W/M/DEG K.
inline constexpr UnitTriple kConductivity{"BTU/H/FT/DEG F", "BTU/H/FT/DEG F", "W/M/DEG K"};
// The metric number is a thousand times smaller: 72 DYNES/CM becomes 0.072 N/M.
inline constexpr UnitTriple kSurfaceTension{"DYNES/CM", "DYNES/CM", "N/M"};

// Working units of reads that have no triple of their own.
inline constexpr const char* kLbPerHour = "LB/H";
inline constexpr const char* kKgPerHour = "KG/H";
inline constexpr const char* kCfh = "CFH";
inline constexpr const char* kPcf = "PCF";
// Converting a temperature between DEG K and DEG F shifts the zero as well as the scale (212 DEG F
// is 373.15 DEG K), whereas the per-degree units above only scale.
inline constexpr const char* kDegK = "DEG K";
inline constexpr const char* kDegF = "DEG F";
inline constexpr const char* kAtm = "ATM";
inline constexpr const char* kPsi = "PSI";
// A molar unit: dividing by the molecular weight gives the per-pound figure, so 18 BTU/LBMOL/DEG F
// at a molecular weight of 18 is 1 BTU/LB/DEG F.
inline constexpr const char* kBtuPerLbmolDegF = "BTU/LBMOL/DEG F";
inline constexpr const char* kBtuPerHour = "BTU/H";
inline constexpr const char* kKjPerHour = "KJ/H";
// A hundred times the CPOISE of kViscosity: 0.01 POISE is 1 CPOISE, so a value read in these units
// must be scaled before it is written through that triple.
inline constexpr const char* kPoise = "POISE";
inline constexpr const char* kCalPerGDegK = "CAL/G/DEG K";
// Much larger than the working unit of kConductivity: 1 CAL/CM/S/DEG K is about 242 BTU/H/FT/DEG
// F.
inline constexpr const char* kCalPerCmSDegK = "CAL/CM/S/DEG K";
inline constexpr const char* kDynesPerCm = "DYNES/CM";
}  // namespace units

namespace slot {
// Flows
inline constexpr const char* kTotalMassFlow = "TOTAL MASS FLOW";
inline constexpr const char* kLiquidMassFlow = "LIQUID MASS FLOW";
inline constexpr const char* kVaporMassFlow = "VAPOR MASS FLOW";
inline constexpr const char* kSolidMassFlow = "SOLID MASS FLOW";
// The "(SIM)" ending makes this a separate slot from kSolidMassFlow; writing one does not set the
// other.
inline constexpr const char* kSolidMassFlowSim = "SOLID MASS FLOW (SIM)";
// The mixed case belongs to the name. The slot routines hand these texts to the host unchanged, so
// keep the spelling exactly, even where neighbours are in capitals.
inline constexpr const char* kLightLiquidMassFlow = "Light liquid mass flow";
inline constexpr const char* kHeavyLiquidMassFlow = "Heavy liquid mass flow";
inline constexpr const char* kConventionalSolidMassFlow = "CONVENTIONAL SOLID MASS FLOW";
inline constexpr const char* kNonConventionalSolidMassFlow = "NON CONVENTIONAL SOLID MASS FLOW";
inline constexpr const char* kTotalVolumetricFlow = "TOTAL VOLUMETRIC FLOW";
inline constexpr const char* kLiquidVolumetricFlow = "LIQUID VOLUMETRIC FLOW";
inline constexpr const char* kVaporVolumetricFlow = "VAPOR VOLUMETRIC FLOW";
inline constexpr const char* kSolidVolumetricFlow = "SOLID VOLUMETRIC FLOW";
inline constexpr const char* kLightLiquidVolumetricFlow = "Light liquid volumetric flow";
inline constexpr const char* kHeavyLiquidVolumetricFlow = "Heavy liquid volumetric flow";
inline constexpr const char* kSuspendedSolidToLiquorRatio = "SUSPENDED SOLID TO LIQUOR RATIO";
inline constexpr const char* kDutySim = "DUTY (SIM)";
inline constexpr const char* kDuty = "DUTY";

// Densities
inline constexpr const char* kTotalMassDensity = "TOTAL MASS DENSITY";
inline constexpr const char* kLiquidMassDensity = "LIQUID MASS DENSITY";
inline constexpr const char* kVaporMassDensity = "VAPOR MASS DENSITY";
inline constexpr const char* kSolidMassDensity = "SOLID MASS DENSITY";
inline constexpr const char* kLiquidMassDensitySim = "LIQUID MASS DENSITY (SIM)";
inline constexpr const char* kVaporMassDensitySim = "VAPOR MASS DENSITY (SIM)";
inline constexpr const char* kSolidMassDensitySim = "SOLID MASS DENSITY (SIM)";
inline constexpr const char* kLightLiquidMassDensitySim = "LIGHT LIQUID MASS DENSITY (SIM)";
inline constexpr const char* kHeavyLiquidMassDensitySim = "HEAVY LIQUID MASS DENSITY (SIM)";
// "Liquid" has a capital L here but a small one in the heavy counterpart below, so neither name
// can be built from the other by swapping the first word.
inline constexpr const char* kLightLiquidMassDensity = "Light Liquid mass density";
inline constexpr const char* kHeavyLiquidMassDensity = "Heavy liquid mass density";
inline constexpr const char* kConventionalSolidMassDensity = "CONVENTIONAL SOLID MASS DENSITY";
inline constexpr const char* kNonConventionalSolidMassDensity =
    "NON CONVENTIONAL SOLID MASS DENSITY";
inline constexpr const char* kSpecificGravitySim = "Specific Gravity (SIM)";

// Transport and thermal properties
inline constexpr const char* kLiquidHeatCapacity = "LIQUID SPECIFIC HEAT CAPACITY";
// The ending is "(sim)" in small letters here, but "(SIM)" in the flow and density names and in
// the molar heat capacities below. Appending one fixed ending to a base name would therefore
// misspell some slots.
inline constexpr const char* kLiquidHeatCapacitySim = "LIQUID SPECIFIC HEAT CAPACITY (sim)";
inline constexpr const char* kVaporHeatCapacity = "VAPOR SPECIFIC HEAT CAPACITY";
inline constexpr const char* kVaporHeatCapacitySim = "VAPOR SPECIFIC HEAT CAPACITY (sim)";
inline constexpr const char* kLightLiquidHeatCapacitySim =
    "LIGHT LIQUID SPECIFIC HEAT CAPACITY (sim)";
inline constexpr const char* kHeavyLiquidHeatCapacitySim =
    "HEAVY LIQUID SPECIFIC HEAT CAPACITY (sim)";
inline constexpr const char* kLiquidMolarHeatCapacitySim =
    "LIQUID MOLAR SPECIFIC HEAT CAPACITY (SIM)";
inline constexpr const char* kVaporMolarHeatCapacitySim =
    "VAPOR MOLAR SPECIFIC HEAT CAPACITY (SIM)";
inline constexpr const char* kLiquidViscosity = "LIQUID VISCOSITY";
inline constexpr const char* kLiquidViscositySim = "LIQUID VISCOSITY (sim)";
inline constexpr const char* kVaporViscosity = "VAPOR VISCOSITY";
inline constexpr const char* kVaporViscositySim = "VAPOR VISCOSITY (sim)";
inline constexpr const char* kLightLiquidViscositySim = "LIGHT LIQUID VISCOSITY (sim)";
inline constexpr const char* kHeavyLiquidViscositySim = "HEAVY LIQUID VISCOSITY (sim)";
// Names no phase, and its ending is in capitals, unlike the liquid and vapor viscosities above.
inline constexpr const char* kViscositySim = "Viscosity (SIM)";
inline constexpr const char* kLiquidConductivity = "LIQUID CONDUCTIVITY";
inline constexpr const char* kLiquidConductivitySim = "LIQUID CONDUCTIVITY (sim)";
inline constexpr const char* kVaporConductivity = "VAPOR CONDUCTIVITY";
inline constexpr const char* kVaporConductivitySim = "VAPOR CONDUCTIVITY (sim)";
inline constexpr const char* kLightLiquidConductivitySim = "LIGHT LIQUID CONDUCTIVITY (sim)";
inline constexpr const char* kHeavyLiquidConductivitySim = "HEAVY LIQUID CONDUCTIVITY (sim)";
inline constexpr const char* kSurfaceTension = "SURFACE TENSION";
inline constexpr const char* kSurfaceTensionSim = "SURFACE TENSION (sim)";
inline constexpr const char* kLightLiquidSurfaceTensionSim = "LIGHT LIQUID SURFACE TENSION (sim)";
inline constexpr const char* kHeavyLiquidSurfaceTensionSim = "HEAVY LIQUID SURFACE TENSION (sim)";

// State
inline constexpr const char* kTemperature = "TEMPERATURE";
inline constexpr const char* kPressure = "PRESSURE";
inline constexpr const char* kVaporFraction = "VAPOR FRACTION";
inline constexpr const char* kSolidFraction = "SOLID FRACTION";
inline constexpr const char* kMolecularWeight = "MOLECULAR WEIGHT";

// Identification, components and composition
inline constexpr const char* kStreamType = "Stream Type";
inline constexpr const char* kClassSim = "CLASS (SIM)";
inline constexpr const char* kUtilityId = "UTILITY ID";
inline constexpr const char* kBaseStream = "BASE STREAM";
// A different slot from kStreamType, despite the shared word.
inline constexpr const char* kType = "Type";
inline constexpr const char* kPrimaryFluidComponent = "PRIMARY FLUID COMPONENT";
inline constexpr const char* kLiquidPhaseFluidComponent = "LIQUID PHASE FLUID COMPONENT";
inline constexpr const char* kVaporPhaseFluidComponent = "VAPOR PHASE FLUID COMPONENT";
inline constexpr const char* kComponentName = "COMPONENT NAME";
// The final full stop is part of the slot name.
inline constexpr const char* kComponentMassFrac = "COMPONENT MASS FRAC.";
inline constexpr const char* kComponentFlowRates = "COMPONENT FLOW RATES";
inline constexpr const char* kComponentFlowUnits = "COMPONENT FLOW UNITS";
// "Component 1".."Component 4" and "Component 1 Flow".."Component 4 Flow".
inline constexpr const char* kComponentName_[4] = {"Component 1", "Component 2", "Component 3",
                                                   "Component 4"};
// Runs parallel to kComponentName_: the same index gives a component and its flow. Indexes start
// at 0 while the texts count from 1, so index 2 is "Component 3" with "Component 3 Flow", and 3 is
// the last valid index.
inline constexpr const char* kComponentFlow_[4] = {"Component 1 Flow", "Component 2 Flow",
                                                   "Component 3 Flow", "Component 4 Flow"};
inline constexpr const char* kCompositionObject = "composition object";
inline constexpr const char* kFractionBasis = "fraction basis";
// Two underscores on each side, against one in the object names below.
inline constexpr const char* kCompLocData = "__COMP_LOC_DATA__";
inline constexpr const char* kCompLocNameData = "__COMP_LOC_NAME_DATA__";

// Named objects around the streams and their slots
inline constexpr const char* kSourceType = "source type";
inline constexpr const char* kName = "NAME";
}  // namespace slot

namespace object {
// get_simulator_type_api opens this object by name in the file it is given, and answers 0 when the
// object is not valid.
inline constexpr const char* kSizerOptions = "QUARNEL sizer options";
inline constexpr const char* kComponentInfo = "_component_info_";
inline constexpr const char* kCompMapTamrel = "_comp_map_tamrel_";
inline constexpr const char* kCompMapVokel = "_comp_map_vokel_";
inline constexpr const char* kCompMapQuesna = "_comp_map_quesna_";
inline constexpr const char* kCompMapDalvor = "_comp_map_dalvor_";
inline constexpr const char* kCompMapMorkin = "_comp_map_morkin_";
// Name given to the module's own simulator case when initialisation creates it.
inline constexpr const char* kSimCaseName = "proc";
}  // namespace object

}  // namespace stprop

#endif
