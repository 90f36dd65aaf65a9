#!/usr/bin/env python3
"""Writes the example reports: one per simulator kind, in the store's JSON
form, plus one CSV stream table. Run from the repository root:
    python3 examples/make_examples.py
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def num(v, units=None):
    return {"number": v, "units": units} if units else {"number": v}


def text(t):
    return {"text": t}


def lst(items):
    return {"list": items}


def report(kind, source_type, sim_type, streams, unit_type=0, sim_extra=(), project_extra=()):
    """streams: list of (name, class, sim-case slots, project-stream slots)."""
    prj, sim = f"{kind}.prj", f"{kind}.sim"
    project_objects = [{"class": 100, "name": "QUARNEL sizer options",
                        "slots": {"source type": text(source_type)}}]
    sim_objects = []
    for name, cls, slots, stream_slots in streams:
        stream_class = {705: 3005, 805: 3305, 905: 3205}[cls]
        # The project stream carries what the host copies from the simulator:
        # here its primary fluid component.
        stream_slots = dict(stream_slots)
        if "PRIMARY FLUID COMPONENT" in slots:
            stream_slots.setdefault("PRIMARY FLUID COMPONENT", slots["PRIMARY FLUID COMPONENT"])
        project_objects.append({"class": stream_class, "name": name,
                                "slots": dict(sorted(stream_slots.items()))})
        sim_objects.append({"class": cls, "name": name, "slots": dict(sorted(slots.items()))})
    project_objects += list(project_extra)
    sim_objects += list(sim_extra)
    return {
        "unit_type": unit_type,
        "files": [
            {"path": prj, "user_instance": 1, "objects": project_objects},
            {"path": sim, "user_instance": 1, "objects": sim_objects},
        ],
        "projects": [{"file": prj, "name": kind.upper(),
                      "sim_cases": [{"name": "proc", "file": sim, "sim_type": sim_type}]}],
    }


def flows_object(name, flows):
    return {"class": 100, "name": name, "slots": {k: num(v) for k, v in sorted(flows.items())}}


def with_components(slots, object_name, units, flows):
    slots = dict(slots)
    slots["COMPONENT FLOW RATES"] = text(object_name)
    slots["COMPONENT FLOW UNITS"] = text(units)
    return slots, flows_object(object_name, flows)


def state(t_f, p_psia, primary):
    return {"TEMPERATURE": num(t_f, "DEG F"), "PRESSURE": num(p_psia, "PSIA"),
            "PRIMARY FLUID COMPONENT": text(primary)}


def tamrel():
    feed, feed_flows = with_components(
        {**state(150, 50, "Water"), "TOTAL MASS FLOW": num(10000, "LB/H"),
         "VAPOR FRACTION": num(0.3), "SOLID FRACTION": num(0),
         "LIQUID VOLUMETRIC FLOW": num(120, "CFH"), "TOTAL VOLUMETRIC FLOW": num(5000, "CFH"),
         "LIQUID VISCOSITY (sim)": num(0.55, "CPOISE")},
        "FEED flows", "LB/H", {"WATER": 6000, "METHANE": 3000, "ETHANE": 800, "PROPANE": 200})
    slurry, slurry_flows = with_components(
        {**state(100, 30, "Water"), "TOTAL MASS FLOW": num(5000, "LB/H"),
         "VAPOR FRACTION": num(0), "SOLID FRACTION": num(0.1),
         "CONVENTIONAL SOLID MASS FLOW": num(400, "LB/H"),
         "CONVENTIONAL SOLID MASS DENSITY": num(150, "PCF"),
         "NON CONVENTIONAL SOLID MASS FLOW": num(100, "LB/H"),
         "NON CONVENTIONAL SOLID MASS DENSITY": num(90, "PCF"),
         "LIQUID VOLUMETRIC FLOW": num(72, "CFH")},
        "SLURRY flows", "LB/H", {"WATER": 4500})
    gas, gas_flows = with_components(
        {**state(80, 100, "Methane"), "TOTAL MASS FLOW": num(2000, "LB/H"),
         "VAPOR FRACTION": num(1), "VAPOR VOLUMETRIC FLOW": num(7000, "CFH"),
         "TOTAL VOLUMETRIC FLOW": num(7000, "CFH")},
        "GAS flows", "LB/H", {"METHANE": 1800, "ETHANE": 150, "NITROGEN": 50})
    solids = {**state(70, 15, "Water"), "TOTAL MASS FLOW": num(1000, "LB/H"),
              "VAPOR FRACTION": num(0), "SOLID FRACTION": num(1),
              "CONVENTIONAL SOLID MASS FLOW": num(1000, "LB/H"),
              "CONVENTIONAL SOLID MASS DENSITY": num(120, "PCF")}
    duty = {"CLASS (SIM)": text("HEAT"), "DUTY (SIM)": num(1.5e6, "BTU/H")}
    translation = {"class": 100, "name": "tamrel component keys", "slots": {
        "WATER": text("TDB0001"), "METHANE": text("TDB0002"), "ETHANE": text("TDB0003"),
        "PROPANE": text("TDB0004"), "NITROGEN": text("TDB0022")}}
    info = {"class": 100, "name": "_component_info_",
            "slots": {"NAME": text("tamrel component keys")}}
    return report("tamrel", "TamrelTech", 1, [
        ("FEED", 705, feed, {}), ("SLURRY", 705, slurry, {}), ("GAS", 705, gas, {}),
        ("SOLIDS", 705, solids, {}), ("E-101 DUTY", 705, duty, {}),
    ], sim_extra=[feed_flows, slurry_flows, gas_flows, info, translation])


def vokel():
    def liquid(prefix, flow, vol, st, cp, vis, cond, density=None):
        cap = prefix.upper()
        s = {f"{prefix} liquid mass flow": num(flow, "LB/H"),
             f"{prefix} liquid volumetric flow": num(vol, "CFH"),
             f"{cap} LIQUID SURFACE TENSION (sim)": num(st, "DYNES/CM"),
             f"{cap} LIQUID SPECIFIC HEAT CAPACITY (sim)": num(cp, "BTU/LB/DEG F"),
             f"{cap} LIQUID VISCOSITY (sim)": num(vis, "CPOISE"),
             f"{cap} LIQUID CONDUCTIVITY (sim)": num(cond, "BTU/H/FT/DEG F")}
        if density is not None:
            s[f"{cap} LIQUID MASS DENSITY (SIM)"] = num(density, "PCF")
        return s
    oil_water = {**state(120, 60, "Water"), "TOTAL MASS FLOW": num(5000, "LB/H"),
                 "VAPOR FRACTION": num(0), "VAPOR MASS FLOW": num(0, "LB/H"),
                 **liquid("Light", 3000, 72, 21, 0.53, 0.31, 0.075),
                 **liquid("Heavy", 2000, 32.5, 68, 1.0, 0.56, 0.37, density=61.8),
                 "COMPONENT NAME": lst(["N-HEXANE", "H2O"]),
                 "COMPONENT MASS FRAC.": lst(["0.6", "0.4"])}
    vapour = {**state(90, 150, "Methane"), "TOTAL MASS FLOW": num(1500, "LB/H"),
              "VAPOR FRACTION": num(1), "VAPOR MASS FLOW": num(1500, "LB/H"),
              "VAPOR MASS DENSITY": num(0.45, "PCF"),
              "COMPONENT NAME": lst(["METHANE", "ETHANE"]),
              "COMPONENT MASS FRAC.": lst(["0.9", "0.1"])}
    catalyst = {**state(200, 40, "Water"), "TOTAL MASS FLOW": num(500, "LB/H"),
                "VAPOR FRACTION": num(0), "Light liquid mass flow": num(500, "LB/H"),
                "Light liquid volumetric flow": num(5, "CFH")}
    duty = {"DUTY (SIM)": num(2.0e6, "BTU/H")}
    return report("vokel", "Lindqor's Vokex", 4, [
        ("OIL-WATER", 705, oil_water, {}), ("VAPOUR", 705, vapour, {}),
        ("CATALYST", 705, catalyst, {}), ("Q-101", 705, duty, {}),
    ], unit_type=1)


def quesna():
    s1, s1f = with_components(
        {**state(180, 45, "Water"), "TOTAL MASS FLOW": num(1000, "LB/H"),
         "VAPOR MASS FLOW": num(400, "LB/H"), "LIQUID MASS FLOW": num(500, "LB/H"),
         "SOLID MASS FLOW": num(100, "LB/H"), "VAPOR MASS DENSITY": num(1, "PCF"),
         "LIQUID MASS DENSITY": num(50, "PCF"), "SOLID MASS DENSITY": num(150, "PCF")},
        "S1 flows", "LB/H", {"H2O": 500, "C1": 350, "C2": 50})
    s2, s2f = with_components(
        {**state(100, 30, "n-Hexane"), "TOTAL MASS FLOW": num(2000, "LB/H"),
         "LIQUID MASS FLOW": num(2000, "LB/H"), "LIQUID MASS DENSITY": num(41, "PCF")},
        "S2 flows", "LB/H", {"NC6": 1500, "NC7": 500})
    s3, s3f = with_components(
        {**state(60, 200, "Methane"), "TOTAL MASS FLOW": num(800, "LB/H"),
         "VAPOR MASS FLOW": num(800, "LB/H"), "VAPOR MASS DENSITY": num(0.6, "PCF")},
        "S3 flows", "LB/H", {"C1": 700, "C2": 100})
    return report("quesna", "Quesna", 5, [("S1", 705, s1, {}), ("S2", 705, s2, {}),
                                          ("S3", 705, s3, {})], sim_extra=[s1f, s2f, s3f])


def dalvor():
    d1, d1f = with_components(
        {**state(140, 80, "Water"), "TOTAL MASS FLOW": num(1000, "LB/H"),
         "LIQUID MASS FLOW": num(250, "LB/H"), "VAPOR MASS FLOW": num(750, "LB/H"),
         "LIQUID MASS DENSITY": num(60, "PCF"), "VAPOR MASS DENSITY": num(0.3, "PCF")},
        "D1 flows", "LB/H", {"H2O": 250, "CH4": 700, "C2H6": 50})
    d2, d2f = with_components(
        {**state(90, 25, "Toluene"), "TOTAL MASS FLOW": num(3000, "LB/H"),
         "LIQUID MASS FLOW": num(3000, "LB/H"), "VAPOR FRACTION": num(0),
         "LIQUID MASS DENSITY": num(54, "PCF")},
        "D2 flows", "LB/H", {"C7H8": 2400, "C6H6": 600})
    d3, d3f = with_components(
        {**state(110, 40, "Water"), "TOTAL MASS FLOW": num(900, "LB/H"),
         "LIQUID MASS FLOW": num(900, "LB/H"), "LIQUID MASS DENSITY": num(61, "PCF")},
        "D3 flows", "LBMOL/H", {"H2O": 50})
    return report("dalvor", "Brintel", 3, [("D1", 705, d1, {}), ("D2", 705, d2, {}),
                                           ("D3", 705, d3, {})], sim_extra=[d1f, d2f, d3f])


def morkin():
    m1, m1f = with_components(
        {**state(212, 14.7, "Water"), "TOTAL MASS FLOW": num(1000, "LB/H"),
         "VAPOR FRACTION": num(0.3), "VAPOR MASS DENSITY (SIM)": num(0.037, "PCF"),
         "LIQUID MASS DENSITY (SIM)": num(59.8, "PCF"), "MOLECULAR WEIGHT": num(18.015),
         "LIQUID MOLAR SPECIFIC HEAT CAPACITY (SIM)": num(18.2, "BTU/LBMOL/DEG F"),
         "VAPOR MOLAR SPECIFIC HEAT CAPACITY (SIM)": num(8.1, "BTU/LBMOL/DEG F")},
        "M1 flows", "LB/H", {"WATER": 1000})
    m2, m2f = with_components(
        {**state(100, 20, "n-Hexane"), "TOTAL MASS FLOW": num(500, "LB/H"),
         "VAPOR FRACTION": num(0), "LIQUID MASS DENSITY (SIM)": num(40.6, "PCF"),
         "MOLECULAR WEIGHT": num(86.18),
         "LIQUID MOLAR SPECIFIC HEAT CAPACITY (SIM)": num(46.5, "BTU/LBMOL/DEG F")},
        "M2 flows", "LB/H", {"NHEXANE": 450, "NHEPTANE": 50})
    return report("morkin", "Halbrook", 2, [("M1", 705, m1, {}), ("M2", 705, m2, {})],
                  sim_extra=[m1f, m2f])


def zyk():
    z1 = {"Stream Type": text("Process Liquid"), "TOTAL MASS FLOW": num(1000, "LB/H"),
          "Viscosity (SIM)": num(0.8, "CPOISE"), "Specific Gravity (SIM)": num(1.0),
          **state(95, 40, "Water")}
    z2 = {"Stream Type": text("Process Gas"), "TOTAL MASS FLOW": num(500, "LB/H"),
          "Viscosity (SIM)": num(0.011, "CPOISE"), "PRESSURE": num(100, "PSI"),
          "TEMPERATURE": num(100, "DEG F"), "MOLECULAR WEIGHT": num(16.04),
          "PRIMARY FLUID COMPONENT": text("Methane")}
    z3 = {"Stream Type": text("Slurry"), "TOTAL MASS FLOW": num(300, "LB/H")}
    return report("zyk", "ZYK Process 6", 6, [("Z1", 705, z1, {}), ("Z2", 705, z2, {}),
                                             ("Z3", 705, z3, {})])


CSV = """slot,units,FEED,GAS
TOTAL MASS FLOW,LB/H,10000,2000
VAPOR FRACTION,,0.3,1
SOLID FRACTION,,0,0
LIQUID VOLUMETRIC FLOW,CFH,120,
TOTAL VOLUMETRIC FLOW,CFH,5000,7000
TEMPERATURE,DEG F,150,80
PRESSURE,PSIA,50,100
PRIMARY FLUID COMPONENT,,Water,Methane
"""


def main():
    for name, build in [("tamrel", tamrel), ("vokel", vokel), ("quesna", quesna),
                        ("dalvor", dalvor), ("morkin", morkin), ("zyk", zyk)]:
        with open(os.path.join(HERE, f"{name}.json"), "w") as f:
            json.dump(build(), f, indent=2)
            f.write("\n")
    with open(os.path.join(HERE, "tamrel-table.csv"), "w") as f:
        f.write(CSV)


if __name__ == "__main__":
    main()
