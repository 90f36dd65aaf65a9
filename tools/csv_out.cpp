/*
 * Turns run results into CSV text in two layouts. The tidy layout walks streams and values in
 * order and appends rows to a buffer that it hands to a callback, and the string form just
 * collects those blocks. The wide layout cannot print as it goes, because a later stream may add a
 * row, so it first fills a grid of pointers into the results and then prints it. Names, units and
 * notes pass through one escaping helper, while numbers go through format_value unescaped.
 */
#include "tools/csv_out.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/display_units.h"

namespace stprop_tool {

namespace {

// text as a CSV field, appended to out: a first character a spreadsheet
// would take for a formula is guarded by a ', and a field holding a comma,
// a quote or a line break is quoted.
void append_csv_field(std::string& out, std::string_view text) {
  // Only texts are guarded. Numbers bypass this function, so a value of -5 stays a number while a
  // stream named -5 becomes '-5.
  const bool guarded = !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' ||
                                         text[0] == '@' || text[0] == '\t' || text[0] == '\r');
  const bool quoted = std::any_of(text.begin(), text.end(), [](char c) {
    return c == ',' || c == '"' || c == '\n' || c == '\r';
  });
  if (!quoted) {
    if (guarded) out += '\'';
    out += text;
    return;
  }
  // The guard goes inside the quotes, so =A,B is written as "'=A,B".
  out += '"';
  if (guarded) out += '\'';
  for (char c : text) {
    // A quote inside a quoted field is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string_view view_of(const Text& t) { return t.str(); }

}  // namespace

std::string csv_text_field(const std::string& text) {
  std::string out;
  append_csv_field(out, text);
  return out;
}

namespace {

std::string number_cell(const ResultValue& v) { return v.value ? format_value(*v.value) : ""; }

const char* source_text(Source s) { return s == Source::Absent ? "absent" : source_name(s); }

}  // namespace

void write_tidy_csv(const RunResults& results, const std::function<void(std::string_view)>& write) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::string out = "stream,kind,quantity,phase,component,value,units,source,detail\n";
  for (const auto& s : results.streams) {
    if (out.size() >= kBlock) {
      // The view points into out, which is cleared right after, so the callback must use or copy
      // the text before it returns. The size is checked only between streams, so a block ends on a
      // whole row and can exceed kBlock by the rows of one stream.
      write(out);
      out.clear();
    }
    const std::string stream = csv_text_field(s.name);
    const char* kind = s.energy ? "energy" : "material";
    if (s.values.empty()) {
      // The six commas after the kind leave quantity, phase, component, value and units empty and
      // put "absent" in the source column.
      out += stream + ',' + kind + ",,,,,,absent,no values shown for " +
             (s.energy ? "an energy stream" : "this stream") + '\n';
      continue;
    }
    for (const auto& v : s.values) {
      const bool component = v.quantity == "component";
      out += stream;
      out += ',';
      out += kind;
      out += ',';
      append_csv_field(out, component ? std::string_view("component flow") : view_of(v.quantity));
      out += ',';
      append_csv_field(out, view_of(v.phase));
      out += ',';
      append_csv_field(out, view_of(v.text));
      out += ',';
      if (v.value) out += format_value(*v.value);
      out += ',';
      if (v.value) append_csv_field(out, view_of(v.units));
      out += ',';
      out += source_text(v.source);
      out += ',';
      append_csv_field(out, view_of(v.detail));
      out += '\n';
    }
  }
  // Runs even when there are no streams, so the header is still written.
  write(out);
}

std::string tidy_csv(const RunResults& results) {
  std::string all;
  write_tidy_csv(results, [&](std::string_view text) { all += text; });
  return all;
}

std::string wide_csv(const RunResults& results) {
  struct Row {
    std::string quantity, phase, units;
  };
  using Key = std::pair<std::string, std::string>;  // value key, units
  // rows and cells grow together and share an index, which row_of looks up. Rows are printed in
  // order of first appearance, not in the map's order.
  std::vector<Row> rows;
  std::map<Key, std::size_t> row_of;
  // cells[row][stream]: the value shown there, or none.
  std::vector<std::vector<const ResultValue*>> cells;
  const std::size_t n = results.streams.size();
  for (std::size_t c = 0; c < n; ++c) {
    const auto& stream = results.streams[c];
    const auto keys = value_keys(stream);
    for (std::size_t i = 0; i < stream.values.size(); ++i) {
      const ResultValue& v = stream.values[i];
      const bool component = v.quantity == "component";
      // A value that is missing is filed under empty units, whatever units it carries, so it may
      // land in a row apart from the same quantity in other streams. The pass over keep below
      // deals with that.
      const std::string units = v.value ? v.units : "";
      auto [it, added] = row_of.emplace(Key{keys[i], units}, rows.size());
      if (added) {
        // Components are matched between streams by position, not by name, so the row is called
        // "component 1 flow" and each stream's source cell gives the name.
        rows.push_back({component ? keys[i] + " flow" : v.quantity.str(),
                        component ? "" : v.phase.str(), units});
        cells.emplace_back(n, nullptr);
      }
      cells[it->second][c] = &v;
    }
  }
  // A quantity absent from a stream takes no row of its own when the stream
  // shows it in a row with units.
  std::map<std::string, bool> has_units_row;
  for (const auto& [key, r] : row_of)
    if (!key.second.empty()) has_units_row[key.first] = true;
  std::vector<bool> keep(rows.size(), true);
  for (const auto& [key, r] : row_of)
    if (key.second.empty() && has_units_row.count(key.first)) {
      bool any_value = false;
      // A row without units still stays if some stream has a real number in it. If A shows a
      // temperature in DEG F and B has none, B's row without units is dropped and B's two cells in
      // the DEG F row are blank.
      for (const ResultValue* v : cells[r]) any_value = any_value || (v && v->value);
      keep[r] = any_value;
    }

  std::string out = "quantity,phase,units";
  for (const auto& s : results.streams)
    out += ',' + csv_text_field(s.name) + ',' + csv_text_field(s.name + " source");
  out += '\n';
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (!keep[r]) continue;
    out += csv_text_field(rows[r].quantity) + ',' + csv_text_field(rows[r].phase) + ',' +
           csv_text_field(rows[r].units);
    for (std::size_t c = 0; c < n; ++c) {
      const ResultValue* v = cells[r][c];
      out += ',';
      if (v) {
        std::string note = source_text(v->source);
        if (!v->text.empty()) note = v->text.str() + " (" + note + ")";
        out += number_cell(*v) + ',' + csv_text_field(note);
      } else {
        // Together with the comma above, this leaves both of the stream's cells empty and keeps
        // later columns aligned.
        out += ',';
      }
    }
    out += '\n';
  }
  return out;
}

}  // namespace stprop_tool
