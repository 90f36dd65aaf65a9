#include "tools/table.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <optional>

namespace stprop_tool {
namespace {

struct Row {
  const char* label;
  const char* slot;
  bool property;  // marked kept (on the simulator-case object) or estimated
};

const Row kRows[] = {
    {"Liquid mass flow", "LIQUID MASS FLOW", false},
    {"Vapour mass flow", "VAPOR MASS FLOW", false},
    {"Solid mass flow", "SOLID MASS FLOW", false},
    {"Total mass flow", "TOTAL MASS FLOW", false},
    {"Liquid density", "LIQUID MASS DENSITY", false},
    {"Vapour density", "VAPOR MASS DENSITY", false},
    {"Solid density", "SOLID MASS DENSITY", false},
    {"Total density", "TOTAL MASS DENSITY", false},
    {"Liquid vol. flow", "LIQUID VOLUMETRIC FLOW", false},
    {"Vapour vol. flow", "VAPOR VOLUMETRIC FLOW", false},
    {"Solid vol. flow", "SOLID VOLUMETRIC FLOW", false},
    {"Total vol. flow", "TOTAL VOLUMETRIC FLOW", false},
    {"Liquid Cp", "LIQUID SPECIFIC HEAT CAPACITY", true},
    {"Liquid viscosity", "LIQUID VISCOSITY", true},
    {"Liquid conductivity", "LIQUID CONDUCTIVITY", true},
    {"Surface tension", "SURFACE TENSION", true},
    {"Vapour Cp", "VAPOR SPECIFIC HEAT CAPACITY", true},
    {"Vapour viscosity", "VAPOR VISCOSITY", true},
    {"Vapour conductivity", "VAPOR CONDUCTIVITY", true},
};

const char* const kComponents[4] = {"Component 1", "Component 2", "Component 3", "Component 4"};
const char* const kComponentFlows[4] = {"Component 1 Flow", "Component 2 Flow", "Component 3 Flow",
                                        "Component 4 Flow"};

std::string format_number(const qnhost::SlotValue& v) {
  if (v.kind != qnhost::SlotValue::Kind::Number)
    return v.kind == qnhost::SlotValue::Kind::Text ? v.text : v.ValueText();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v.number);
  std::string s = buf;
  if (!v.text.empty()) s += " " + v.text;
  return s;
}

unsigned long stream_class_of(unsigned long sim_class) {
  switch (sim_class) {
    case 805:
      return 3305;
    case 905:
      return 3205;
    default:
      return 3005;
  }
}

}  // namespace

StreamTable build_table(const std::string& project_file, const std::string& sim_file,
                        const std::vector<qnhost::ObjectRef>& sim_objects) {
  StreamTable table;
  for (const auto& r : kRows) table.rows.emplace_back(r.label);
  for (int i = 0; i < 4; ++i) table.rows.emplace_back(kComponents[i]);
  for (const auto& ref : sim_objects) {
    TableColumn column;
    column.stream = ref.name;
    qnhost::ObjectRef stream{project_file, stream_class_of(ref.class_id), ref.name};
    (void)sim_file;
    for (const auto& r : kRows) {
      auto own = qnhost::get_slot(ref, r.slot);
      auto projected = qnhost::get_slot(stream, r.slot);
      std::string cell;
      if (r.property) {
        if (own)
          cell = format_number(*own) + " (kept)";
        else if (projected)
          cell = format_number(*projected) + " (est.)";
      } else if (own) {
        cell = format_number(*own);
      } else if (projected) {
        cell = format_number(*projected);
      }
      column.cells.push_back(cell);
    }
    for (int i = 0; i < 4; ++i) {
      auto name = qnhost::get_slot(ref, kComponents[i]);
      auto flow = qnhost::get_slot(ref, kComponentFlows[i]);
      std::string cell;
      if (name && name->kind == qnhost::SlotValue::Kind::Text) {
        cell = name->text;
        if (flow) cell += " " + format_number(*flow);
      }
      column.cells.push_back(cell);
    }
    table.columns.push_back(std::move(column));
  }
  return table;
}

void print_table(std::ostream& out, const StreamTable& table, std::size_t width) {
  std::size_t label_width = 0;
  for (const auto& r : table.rows) label_width = std::max(label_width, r.size());
  for (std::size_t start = 0; start < table.columns.size(); start += width) {
    std::size_t end = std::min(table.columns.size(), start + width);
    std::vector<std::size_t> widths;
    for (std::size_t c = start; c < end; ++c) {
      std::size_t w = table.columns[c].stream.size();
      for (const auto& cell : table.columns[c].cells) w = std::max(w, cell.size());
      widths.push_back(w);
    }
    if (start > 0) out << "\n";
    out << std::left << std::setw(static_cast<int>(label_width)) << "Stream";
    for (std::size_t c = start; c < end; ++c)
      out << "  " << std::setw(static_cast<int>(widths[c - start])) << table.columns[c].stream;
    out << "\n";
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      out << std::setw(static_cast<int>(label_width)) << table.rows[r];
      for (std::size_t c = start; c < end; ++c)
        out << "  " << std::setw(static_cast<int>(widths[c - start])) << table.columns[c].cells[r];
      out << "\n";
    }
  }
}

namespace {
std::string csv_field(const std::string& s) {
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}
}  // namespace

std::string table_csv(const StreamTable& table) {
  std::string out = "slot";
  for (const auto& c : table.columns) out += "," + csv_field(c.stream);
  out += "\n";
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    out += csv_field(table.rows[r]);
    for (const auto& c : table.columns) out += "," + csv_field(c.cells[r]);
    out += "\n";
  }
  return out;
}

}  // namespace stprop_tool
