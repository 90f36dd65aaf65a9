#include "tools/csv_out.h"

#include <map>
#include <tuple>
#include <vector>

#include "tools/display_units.h"

namespace stprop_tool {

std::string csv_text_field(const std::string& text) {
  std::string s = text;
  if (!s.empty() &&
      (s[0] == '=' || s[0] == '+' || s[0] == '-' || s[0] == '@' || s[0] == '\t' || s[0] == '\r'))
    s.insert(s.begin(), '\'');
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

namespace {

std::string number_cell(const ResultValue& v) { return v.value ? format_value(*v.value) : ""; }

}  // namespace

std::string tidy_csv(const RunResults& results) {
  std::string out = "stream,kind,quantity,phase,value,units,source,detail\n";
  for (const auto& s : results.streams) {
    const std::string stream = csv_text_field(s.name);
    const char* kind = s.energy ? "energy" : "material";
    for (const auto& v : s.values) {
      out += stream;
      out += ',';
      out += kind;
      out += ',' + csv_text_field(v.quantity) + ',' + csv_text_field(v.phase) + ',' +
             number_cell(v) + ',' + csv_text_field(v.value ? v.units : "") + ',' +
             csv_text_field(source_name(v.source)) + ',' + csv_text_field(v.detail) + '\n';
    }
  }
  return out;
}

std::string wide_csv(const RunResults& results) {
  using Key = std::tuple<std::string, std::string, std::string>;  // quantity, phase, units
  std::vector<Key> keys;
  std::map<Key, std::size_t> row_of;
  // cells[row][stream] = index of the value in the stream, or none.
  std::vector<std::vector<const ResultValue*>> cells;
  const std::size_t n = results.streams.size();
  for (std::size_t c = 0; c < n; ++c)
    for (const auto& v : results.streams[c].values) {
      Key key{v.quantity, v.phase, v.value ? v.units : ""};
      auto [it, added] = row_of.emplace(key, keys.size());
      if (added) {
        keys.push_back(key);
        cells.emplace_back(n, nullptr);
      }
      if (v.value || !cells[it->second][c]) cells[it->second][c] = &v;
    }
  std::string out = "quantity,phase,units";
  for (const auto& s : results.streams) {
    const std::string name = csv_text_field(s.name);
    out += ',' + name + ',' + csv_text_field(s.name + " source");
  }
  out += '\n';
  for (std::size_t r = 0; r < keys.size(); ++r) {
    const auto& [quantity, phase, units] = keys[r];
    out += csv_text_field(quantity) + ',' + csv_text_field(phase) + ',' + csv_text_field(units);
    for (std::size_t c = 0; c < n; ++c) {
      const ResultValue* v = cells[r][c];
      out += ',';
      if (v)
        out += number_cell(*v) + ',' + csv_text_field(source_name(v->source));
      else
        out += ',';
    }
    out += '\n';
  }
  return out;
}

}  // namespace stprop_tool
