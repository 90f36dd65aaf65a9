#include "tools/table.h"

#include <algorithm>
#include <iomanip>

#include "tools/display_units.h"
#include "tools/provenance.h"

namespace stprop_tool {
namespace {

std::string capitalised(const std::string& s) {
  std::string out = s;
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
  return out;
}

// The row label of a value: "Liquid mass flow", "Vapour Cp", "Component 2".
std::string row_label(const ResultRow& v) {
  std::string quantity = v.quantity;
  std::string phase = v.phase;
  if (quantity == "component") return v.slot;
  if (quantity == "molecular weight") return "Mol. weight";
  if (quantity == "heat capacity") quantity = "Cp";
  if (quantity == "thermal conductivity") quantity = "conductivity";
  if (quantity == "volumetric flow") quantity = "vol. flow";
  if (phase.empty()) return capitalised(quantity);
  if (phase == "liquid" && quantity == "surface tension") return "Surface tension";
  return capitalised(phase) + " " + quantity;
}

}  // namespace

const char* source_mark(Source source) {
  switch (source) {
    case Source::Absent:
    case Source::Report:
      return "";
    case Source::Derived:
      return "(derived)";
    case Source::Kept:
      return "(kept)";
    case Source::Estimated:
      return "(est.)";
    case Source::Fallback:
      return "(fallback)";
    case Source::NoInput:
      return "(no input)";
  }
  return "";
}

std::string table_cell(const ResultValue& v) {
  if (v.source == Source::Absent) return "";
  std::string cell;
  if (!v.text.empty()) cell = v.text;
  if (v.value) {
    if (!cell.empty()) cell += " ";
    cell += short_number(*v.value);
    if (!v.units.empty()) cell += " " + v.units.str();
  }
  const std::string mark = source_mark(v.source);
  if (!mark.empty()) cell += " " + mark;
  return cell;
}

StreamTable build_table(const RunResults& results) {
  StreamTable table;
  for (const auto& row : result_rows()) table.rows.push_back(row_label(row));
  for (const auto& stream : results.streams) {
    if (stream.energy) continue;
    TableColumn column;
    column.stream = stream.name;
    for (const auto& v : stream.values) column.cells.push_back(table_cell(v));
    column.cells.resize(table.rows.size());
    table.columns.push_back(std::move(column));
  }
  return table;
}

void print_legend(std::ostream& out) {
  out << "Unmarked: as the report gave it; (derived): written by a stream check or a flow or "
         "density\n"
         "derivation; (kept): the simulator's value, kept; (est.): estimated by the property "
         "library;\n"
         "(fallback): the module's fixed default, the library having no estimate (see the "
         "findings);\n"
         "(no input): written as 0 because a required input was missing; blank: no such "
         "value.\n";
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

}  // namespace stprop_tool
