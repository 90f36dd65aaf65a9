#include "tools/import_table.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "core/vocabulary.h"
#include "host/qnobject.h"
#include "host/qnprop.h"
#include "hostlib/qnstore.h"
#include "include/stprop.h"
#include "tools/report.h"
#include "tools/table_names.h"
#include "tools/table_units.h"

namespace stprop_tool {

std::vector<std::vector<CsvCell>> parse_csv_cells(const std::string& text,
                                                  const std::string& source) {
  std::vector<std::vector<CsvCell>> rows;
  std::vector<CsvCell> row;
  CsvCell field;
  bool quoted = false, field_started = false;
  int line = 1, quote_line = 0;
  field.line = 1;
  field.column = 1;
  auto end_field = [&] {
    const int column = field.column;
    row.push_back(std::move(field));
    field = CsvCell{};
    field.line = line;
    field.column = column + 1;
    field_started = false;
  };
  auto end_row = [&] {
    end_field();
    if (!(row.size() == 1 && row[0].text.empty())) rows.push_back(std::move(row));
    row.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field.text += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        if (c == '\n') ++line;
        field.text += c;
      }
      continue;
    }
    if (c == '"' && !field_started) {
      quoted = true;
      field_started = true;
      quote_line = line;
    } else if (c == ',') {
      end_field();
    } else if (c == '\n') {
      ++line;
      end_row();
      field.column = 1;
    } else if (c == '\r') {
      // CRLF: the LF ends the row
    } else {
      if (!field_started) field.line = line;
      field.text += c;
      field_started = true;
    }
  }
  if (quoted)
    throw InputError(source + ": line " + std::to_string(quote_line) +
                     ": a quoted field is never closed");
  if (!field.text.empty() || !row.empty()) end_row();
  return rows;
}

std::vector<std::vector<std::string>> parse_csv(const std::string& text,
                                                const std::string& source) {
  std::vector<std::vector<std::string>> out;
  for (auto& row : parse_csv_cells(text, source)) {
    std::vector<std::string> fields;
    fields.reserve(row.size());
    for (auto& cell : row) fields.push_back(std::move(cell.text));
    out.push_back(std::move(fields));
  }
  return out;
}

namespace {

namespace slot = stprop::slot;

// The length of the well-formed UTF-8 prefix of text.
std::size_t utf8_prefix(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    if (lead < 0x80)
      length = 1;
    else if (lead >= 0xc2 && lead <= 0xdf)
      length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
      length = 3;
    else if (lead >= 0xf0 && lead <= 0xf4)
      length = 4;
    if (length == 0 || length > text.size() - i) return i;
    static constexpr unsigned kLeadBits[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
    std::uint32_t code = lead & kLeadBits[length];
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0u) != 0x80u) return i;
      code = (code << 6) | (next & 0x3fu);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return i;
    i += length;
  }
  return i;
}

// A report holds UTF-8 texts only: other bytes would be replaced when the
// report is written, and two names that differ only in them would become
// one, losing a slot or a stream.
void require_utf8(const std::string& text, const std::string& file) {
  const std::size_t valid = utf8_prefix(text);
  if (valid == text.size()) return;
  const auto line = 1 + std::count(text.begin(), text.begin() + valid, '\n');
  throw InputError(file + ": line " + std::to_string(line) + ": not UTF-8 text");
}

std::string at(const std::string& file, const CsvCell& cell) {
  return file + ": line " + std::to_string(cell.line) + ", column " + std::to_string(cell.column);
}

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Cells that say "no value".
bool is_blank(const std::string& text) {
  const std::string t = lower(trim(text));
  return t.empty() || t == "-" || t == "--" || t == "---" || t == "n/a" || t == "na" ||
         t == "<empty>";
}

bool is_units_header(const std::string& text) {
  const std::string k = name_key(text);
  return k == "units" || k == "unit" || k == "uom" || k == "units of measure" ||
         k == "unit of measure";
}

// A number as a table writes it: decimal, optional exponent. The number's
// length is set to where it ends; what follows may be units.
enum class NumberRead { Ok, NotANumber, Hexadecimal, OutOfRange };
NumberRead read_number(const std::string& s, double& v, std::size_t& length) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t digits_start = i;
  bool digits = false;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, digits = true;
  if (digits && i - digits_start == 1 && s[digits_start] == '0' && i < s.size() &&
      (s[i] == 'x' || s[i] == 'X'))
    return NumberRead::Hexadecimal;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, digits = true;
  }
  if (!digits) return NumberRead::NotANumber;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      i = j;
    }
  }
  // A number runs into units only across a blank ("7000 LB/H"); "12abc"
  // is no number.
  if (i < s.size() && s[i] != ' ' && s[i] != '\t') return NumberRead::NotANumber;
  const std::string number = s.substr(0, i);
  errno = 0;
  char* end = nullptr;
  v = std::strtod(number.c_str(), &end);
  if (errno == ERANGE || !std::isfinite(v)) return NumberRead::OutOfRange;
  length = i;
  return NumberRead::Ok;
}

// Two unit texts for the same unit ("LB/H" and "lb/hr").
bool same_units(const std::string& a, const std::string& b) {
  if (lower(trim(a)) == lower(trim(b))) return true;
  const std::string sa = library_spelling(a), sb = library_spelling(b);
  if (sa.empty() || sb.empty()) return false;
  const auto one = convert(1.0, sa, sb), two = convert(2.0, sa, sb);
  return one && two && std::abs(*one - 1.0) < 1e-12 && std::abs(*two - 2.0) < 1e-12;
}

std::string format(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// One value of one stream as the table gives it.
struct Entry {
  NameReading reading;
  CsvCell name;   // the column or row name
  CsvCell units;  // the units column or row cell; line 0 when there is none
  CsvCell value;
};

struct StreamIn {
  CsvCell name;
  std::vector<Entry> entries;
};

struct Layout {
  TableLayout layout;
  std::vector<StreamIn> streams;
};

void check_name(const std::string& file, const CsvCell& cell, const char* what) {
  if (cell.text.find('\0') != std::string::npos)
    throw InputError(at(file, cell) + ": the " + what +
                     " holds a NUL byte; names are texts without NUL");
  if (trim(cell.text).empty()) throw InputError(at(file, cell) + ": the " + what + " is empty");
}

bool is_component_summary(const std::string& name) {
  const std::string k = name_key(name);
  for (const char* c : slot::kComponentName_)
    if (k == name_key(c) || k == name_key(std::string(c) + " Flow")) return true;
  return false;
}

// A name read for the table, or the reason it is refused.
NameReading read_name(const NameTable& names, const std::string& file, const CsvCell& cell,
                      const std::string& kind) {
  check_name(file, cell, "name");
  NameReading r = names.read(cell.text);
  if (r.kind == NameReading::Kind::Refused)
    throw InputError(at(file, cell) + ": \"" + cell.text + "\" is ambiguous: " + r.message);
  if (r.kind == NameReading::Kind::Unknown)
    throw InputError(at(file, cell) + ": \"" + cell.text + "\" names no slot of a " + kind +
                     " stream" + (r.message.empty() ? "" : " (close: " + r.message + ")") +
                     "; use a slot name or an alias (README, data/column-aliases.csv), map "
                     "it with --map FILE, or map it to - to leave it out");
  return r;
}

bool names_quantity(const NameTable& names, const std::string& text) {
  if (is_component_summary(text)) return true;
  const auto k = names.read(text, false).kind;
  return k != NameReading::Kind::Unknown;
}

std::string layout_name(TableLayout l) {
  return l == TableLayout::Slots ? "slots" : l == TableLayout::Tidy ? "tidy" : "streams";
}

// The column of a table with a row per stream and quantity ("tidy"), or "".
std::string tidy_column(const std::string& header) {
  const std::string k = name_key(header);
  for (const char* c :
       {"stream", "kind", "quantity", "phase", "component", "value", "source", "detail"})
    if (k == c) return c;
  if (is_units_header(header)) return "units";
  return {};
}

bool is_tidy(const std::vector<CsvCell>& header) {
  std::set<std::string> columns;
  for (const auto& cell : header) columns.insert(tidy_column(cell.text));
  return columns.count("stream") && columns.count("quantity") && columns.count("value");
}

TableLayout detect_layout(const std::vector<std::vector<CsvCell>>& rows, const NameTable& names,
                          const std::string& file) {
  const auto& header = rows.front();
  if (is_tidy(header)) return TableLayout::Tidy;
  std::size_t header_names = 0, header_cells = 0;
  for (std::size_t c = 1; c < header.size(); ++c) {
    if (is_units_header(header[c].text)) return TableLayout::Slots;
    ++header_cells;
    if (names_quantity(names, header[c].text)) ++header_names;
  }
  std::size_t column_names = 0, column_cells = 0;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    if (r == 1 && (is_units_header(rows[r][0].text) || rows[r][0].text.empty())) continue;
    ++column_cells;
    if (names_quantity(names, rows[r][0].text)) ++column_names;
  }
  const double by_header = header_cells ? double(header_names) / header_cells : 0.0;
  const double by_column = column_cells ? double(column_names) / column_cells : 0.0;
  if (by_header >= 0.5 && by_header > by_column) return TableLayout::Streams;
  if (by_column >= 0.5 && by_column > by_header) return TableLayout::Slots;
  throw InputError(file +
                   ": line 1: the table fits neither layout: " + std::to_string(header_names) +
                   " of " + std::to_string(header_cells) + " header cells and " +
                   std::to_string(column_names) + " of " + std::to_string(column_cells) +
                   " first-column cells name a quantity. A row per slot has the quantity names "
                   "in the first column (and a \"units\" column); a row per stream has them in "
                   "the header. Name the layout with --layout slots|streams and the columns "
                   "with --map FILE");
}

void check_unique_streams(const std::string& file, const std::vector<StreamIn>& streams) {
  std::map<std::string, const CsvCell*> seen;
  for (const auto& s : streams) {
    check_name(file, s.name, "stream name");
    auto [it, fresh] = seen.emplace(s.name.text, &s.name);
    if (!fresh)
      throw InputError(at(file, s.name) + ": the stream \"" + s.name.text +
                       "\" appears twice (also line " + std::to_string(it->second->line) + ")");
  }
}

void check_unique_slot(const std::string& file, std::map<std::string, CsvCell>& seen,
                       const NameReading& r, const CsvCell& name) {
  if (r.kind != NameReading::Kind::Slot) return;
  auto [it, fresh] = seen.emplace(r.slot, name);
  if (!fresh)
    throw InputError(at(file, name) + ": \"" + name.text + "\" fills the slot \"" + r.slot +
                     "\", as \"" + it->second.text + "\" does (line " +
                     std::to_string(it->second.line) + ", column " +
                     std::to_string(it->second.column) + "); a slot is given once");
}

// A value of the tool's own results CSV, by its source: values that had no
// input, or fell back, are no values of the stream and are left out; values
// an earlier run worked out come in as the report's own. Each is noted once.
bool take_earlier_value(const std::string& file, const CsvCell& source, const CsvCell& value,
                        std::set<std::string>& noted, std::vector<std::string>& notes) {
  const std::string from = name_key(source.text);
  if (from == "absent" || from == "fallback" || from == "no input") {
    if (!trim(value.text).empty() && noted.insert(from).second)
      notes.push_back(at(file, source) + ": values of source \"" + source.text +
                      "\" are no input of an earlier run; they are left out");
    return false;
  }
  if ((from == "derived" || from == "estimated") && noted.insert(from).second)
    notes.push_back(at(file, source) + ": values of source \"" + source.text +
                    "\" were worked out by an earlier run; they are imported as the "
                    "report's own values");
  return true;
}

Layout read_slots_layout(const std::vector<std::vector<CsvCell>>& rows, const NameTable& names,
                         const std::string& file, const std::string& kind,
                         std::vector<std::string>& notes) {
  Layout out{TableLayout::Slots, {}};
  const auto& header = rows.front();
  // Besides the names and the stream columns: a units column, a phase
  // column, and a "<stream> source" column after a stream's column, as the
  // wide results CSV has them.
  std::size_t units_col = 0, phase_col = 0;
  std::vector<std::size_t> stream_cols;
  std::map<std::size_t, std::size_t> source_col;  // stream column -> its source column
  for (std::size_t c = 1; c < header.size(); ++c) {
    if (is_units_header(header[c].text) && units_col == 0) {
      units_col = c;
      continue;
    }
    if (name_key(header[c].text) == "phase" && phase_col == 0) {
      phase_col = c;
      continue;
    }
    if (!stream_cols.empty() && header[c].text == header[stream_cols.back()].text + " source") {
      source_col[stream_cols.back()] = c;
      continue;
    }
    stream_cols.push_back(c);
    out.streams.push_back({header[c], {}});
  }
  if (stream_cols.empty())
    throw InputError(file + ": line " + std::to_string(header.front().line) +
                     ": the header names no stream column (a row per slot: \"slot\", "
                     "\"units\", then one column per stream)");
  check_unique_streams(file, out.streams);
  std::map<std::string, CsvCell> seen;
  std::set<std::string> noted;
  bool summary_noted = false;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (row.size() > header.size())
      throw InputError(at(file, row[header.size()]) +
                       ": the row has more cells than the header has columns");
    if (is_component_summary(row[0].text)) {
      if (!summary_noted)
        notes.push_back(at(file, row[0]) + ": \"" + row[0].text +
                        "\" and the other component rows left out: the module writes them "
                        "from the component flows; give those with --components FILE");
      summary_noted = true;
      continue;
    }
    CsvCell name = row[0];
    if (phase_col && phase_col < row.size() && !trim(row[phase_col].text).empty())
      name.text = trim(row[phase_col].text) + " " + name.text;
    NameReading reading = read_name(names, file, name, kind);
    if (reading.kind == NameReading::Kind::LeaveOut) {
      notes.push_back(at(file, row[0]) + ": \"" + name.text + "\" left out (" + reading.how + ")");
      continue;
    }
    check_unique_slot(file, seen, reading, name);
    CsvCell units;
    if (units_col && units_col < row.size()) units = row[units_col];
    for (std::size_t i = 0; i < stream_cols.size(); ++i) {
      const std::size_t c = stream_cols[i];
      if (c >= row.size()) continue;
      if (auto sc = source_col.find(c); sc != source_col.end() && sc->second < row.size()) {
        if (!take_earlier_value(file, row[sc->second], row[c], noted, notes)) continue;
      }
      out.streams[i].entries.push_back({reading, name, units, row[c]});
    }
  }
  return out;
}

Layout read_streams_layout(const std::vector<std::vector<CsvCell>>& rows, const NameTable& names,
                           const std::string& file, const std::string& kind,
                           std::vector<std::string>& notes) {
  Layout out{TableLayout::Streams, {}};
  const auto& header = rows.front();
  if (names.read(header[0].text, false).kind == NameReading::Kind::Slot)
    throw InputError(at(file, header[0]) + ": \"" + header[0].text +
                     "\" names a quantity, but the first column of a table with a row per "
                     "stream holds the stream names: add a column of names first (\"Stream\")");
  std::vector<NameReading> readings(header.size());
  std::map<std::string, CsvCell> seen;
  for (std::size_t c = 1; c < header.size(); ++c) {
    readings[c] = read_name(names, file, header[c], kind);
    check_unique_slot(file, seen, readings[c], header[c]);
    if (readings[c].kind == NameReading::Kind::LeaveOut)
      notes.push_back(at(file, header[c]) + ": \"" + header[c].text + "\" left out (" +
                      readings[c].how + ")");
  }
  std::size_t first = 1;
  const std::vector<CsvCell>* units_row = nullptr;
  if (rows.size() > 1) {
    const auto& row = rows[1];
    bool numbers = false;
    for (std::size_t c = 1; c < row.size(); ++c) {
      double v;
      std::size_t n;
      if (read_number(trim(row[c].text), v, n) == NumberRead::Ok) numbers = true;
    }
    if (is_units_header(row[0].text) || (trim(row[0].text).empty() && !numbers)) {
      units_row = &row;
      first = 2;
    }
  }
  for (std::size_t r = first; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (row.size() > header.size())
      throw InputError(at(file, row[header.size()]) +
                       ": the row has more cells than the header has columns");
    StreamIn stream{row[0], {}};
    for (std::size_t c = 1; c < row.size(); ++c) {
      if (readings[c].kind == NameReading::Kind::LeaveOut) continue;
      CsvCell units;
      if (units_row && c < units_row->size()) units = (*units_row)[c];
      stream.entries.push_back({readings[c], header[c], units, row[c]});
    }
    out.streams.push_back(std::move(stream));
  }
  if (out.streams.empty()) throw InputError(file + ": the table has a header but no stream rows");
  check_unique_streams(file, out.streams);
  return out;
}

// A row per stream and quantity, as the tool writes its results: stream,
// kind, quantity, phase, component, value, units, source, detail.
Layout read_tidy_layout(const std::vector<std::vector<CsvCell>>& rows, const NameTable& names,
                        const std::string& file, const std::string& kind,
                        std::vector<std::string>& notes) {
  Layout out{TableLayout::Tidy, {}};
  const auto& header = rows.front();
  std::map<std::string, std::size_t> col;
  for (const auto& cell : header) {
    const std::string c = tidy_column(cell.text);
    if (c.empty())
      throw InputError(at(file, cell) + ": \"" + cell.text +
                       "\" is no column of a table with a row per stream and quantity; its "
                       "columns are stream, kind, quantity, phase, component, value, units, "
                       "source and detail");
    if (!col.emplace(c, cell.column - 1).second)
      throw InputError(at(file, cell) + ": the column \"" + cell.text + "\" appears twice");
  }
  if (!col.count("stream") || !col.count("quantity") || !col.count("value"))
    throw InputError(file + ": line " + std::to_string(header.front().line) +
                     ": a table with a row per stream and quantity needs the columns stream, "
                     "quantity and value");
  auto cell_of = [&](const std::vector<CsvCell>& row, const char* c) {
    CsvCell cell;
    cell.line = row.front().line;
    auto it = col.find(c);
    if (it == col.end()) return cell;
    cell.column = static_cast<int>(it->second) + 1;
    if (it->second < row.size()) cell = row[it->second];
    return cell;
  };
  std::map<std::string, std::size_t> index;
  std::set<std::string> noted;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (row.size() > header.size())
      throw InputError(at(file, row[header.size()]) +
                       ": the row has more cells than the header has columns");
    const CsvCell stream = cell_of(row, "stream");
    check_name(file, stream, "stream name");
    auto [it, fresh] = index.emplace(stream.text, out.streams.size());
    if (fresh) {
      out.streams.push_back({stream, {}});
      const CsvCell kind_cell = cell_of(row, "kind");
      if (kind_cell.column && !trim(kind_cell.text).empty()) {
        NameReading k;
        k.kind = NameReading::Kind::Slot;
        k.slot = kKindSlot;
        out.streams.back().entries.push_back({k, header[col["kind"]], CsvCell{}, kind_cell});
      }
    }
    StreamIn& target = out.streams[it->second];
    const CsvCell quantity = cell_of(row, "quantity"), phase = cell_of(row, "phase"),
                  source = cell_of(row, "source"), value = cell_of(row, "value");
    if (trim(quantity.text).empty() && trim(value.text).empty()) continue;  // a stream's row
    const std::string q = name_key(quantity.text);
    if (q == "component flow" || q == "component") {
      if (noted.insert("component").second)
        notes.push_back(at(file, quantity) +
                        ": the component rows are left out: the module "
                        "writes them from the component flows; give those with --components "
                        "FILE");
      continue;
    }
    if (!take_earlier_value(file, source, value, noted, notes)) continue;
    CsvCell name = quantity;
    const std::string p = trim(phase.text);
    if (!p.empty()) name.text = p + " " + quantity.text;
    NameReading reading = read_name(names, file, name, kind);
    if (reading.kind == NameReading::Kind::LeaveOut) continue;
    target.entries.push_back({reading, name, cell_of(row, "units"), value});
  }
  if (out.streams.empty()) throw InputError(file + ": the table has a header but no rows");
  return out;
}

// A value ready for the store, with where it came from in the table.
struct Value {
  qnhost::SlotValue value;
  CsvCell cell;
};

struct StreamOut {
  std::string name;
  CsvCell where;
  std::map<std::string, Value> slots;
  std::optional<Value> kind;  // the {kind} cell
  bool energy = false;
};

class Reader {
 public:
  Reader(std::string file, std::vector<std::string>& notes)
      : file_(std::move(file)), notes_(notes) {}

  // The value of one entry, or nothing for an empty cell.
  std::optional<Value> read(const Entry& e) {
    Quantity q = Quantity::Text;
    slot_quantity(e.reading.slot, q);
    const std::string& slot_name = e.reading.slot;
    if (e.value.text.find('\0') != std::string::npos)
      throw InputError(at(file_, e.value) + ": the cell holds a NUL byte");
    std::string text = trim(e.value.text);
    if (is_blank(text)) return std::nullopt;
    if (q == Quantity::Text) {
      if (e.units.line && !is_blank(e.units.text))
        throw InputError(at(file_, e.units) + ": " + describe(e) + " is a text and takes no units");
      return Value{qnhost::SlotValue::Text(text), e.value};
    }
    // The marks of a completed report's stream table: "0.55 CPOISE (kept)".
    // A value the module derived or estimated is imported as the report's
    // own; a zero written for a missing input, or a fixed fallback, is no
    // value at all and is left out.
    static const std::pair<const char*, bool> kMarks[] = {{"(kept)", true},
                                                          {"(derived)", true},
                                                          {"(est.)", true},
                                                          {"(no input)", false},
                                                          {"(fallback)", false}};
    for (const auto& [mark, imported] : kMarks) {
      const std::string m = mark;
      if (text.size() <= m.size() || text.compare(text.size() - m.size(), m.size(), m) != 0)
        continue;
      text = trim(text.substr(0, text.size() - m.size()));
      if (m != "(kept)" && noted_.insert(m).second)
        notes_.push_back(at(file_, e.value) + ": " +
                         (imported ? "values marked " + m +
                                         " were worked out by an earlier run; they are imported "
                                         "as the report's own values"
                                   : "values marked " + m +
                                         " are no input of an earlier run; they are left out"));
      if (!imported) return std::nullopt;
      break;
    }
    double v = 0.0;
    std::size_t length = 0;
    switch (read_number(text, v, length)) {
      case NumberRead::Ok:
        break;
      case NumberRead::Hexadecimal:
        throw InputError(at(file_, e.value) + ": " + describe(e) + ": \"" + text +
                         "\" is written in hexadecimal; write the number in decimal (16, 2.5e3)");
      case NumberRead::OutOfRange:
        throw InputError(at(file_, e.value) + ": " + describe(e) + ": \"" + text +
                         "\" is outside the range of numbers (about 1e-308 to 1e308)");
      case NumberRead::NotANumber:
        throw InputError(at(file_, e.value) + ": " + describe(e) + ": \"" + text +
                         "\" is not a number; " + slot_name +
                         " takes a decimal number such as 25.5 or 1.2e3");
    }
    const std::string cell_units = trim(text.substr(length));
    const std::string column_units = e.units.line ? trim(e.units.text) : std::string();
    const std::string name_units = trim(e.reading.units);
    std::string units = cell_units;
    const CsvCell* units_cell = &e.value;
    for (const auto* other : {&column_units, &name_units}) {
      if (other->empty() || is_blank(*other)) continue;
      if (units.empty()) {
        units = *other;
        units_cell = other == &column_units ? &e.units : &e.name;
      } else if (!same_units(units, *other)) {
        throw InputError(at(file_, e.value) + ": " + describe(e) +
                         ": the units are given twice and differ (\"" + units + "\" and \"" +
                         *other + "\"); give them once");
      }
    }
    if (units.find('\0') != std::string::npos)
      throw InputError(at(file_, *units_cell) + ": the units hold a NUL byte");
    if (is_blank(units)) units.clear();
    std::string why;
    auto reading = read_units(units, q, why);
    if (!reading) {
      if (units.empty() && e.units.line == 0 && q != Quantity::Fraction && q != Quantity::Ratio)
        why +=
            "; the table has no units column: add one (a \"units\" column after the names, "
            "or a units row under the header) or write the units in the name (\"Mass Flow "
            "(kg/h)\")";
      throw InputError(at(file_, units.empty() ? e.value : *units_cell) + ": " + describe(e) +
                       ": " + why);
    }
    v = (v + reading->offset) * reading->scale;
    note_units(units, *reading, *units_cell);
    check_range(e, q, v, reading->units);
    if (q == Quantity::Fraction || q == Quantity::Ratio)
      return Value{qnhost::SlotValue::Number(v), e.value};
    if (q == Quantity::MolarMass) {
      auto kg = convert(v, reading->units, "KG/KMOL");
      if (!kg)
        throw InputError(at(file_, *units_cell) + ": " + describe(e) +
                         ": cannot be written in KG/KMOL");
      return Value{qnhost::SlotValue::Number(*kg, "KG/KMOL"), e.value};
    }
    return Value{qnhost::SlotValue::Number(v, reading->units), e.value};
  }

 private:
  std::string describe(const Entry& e) const {
    if (e.reading.slot == e.name.text) return e.reading.slot;
    return "\"" + e.name.text + "\" (" + e.reading.slot + ")";
  }

  void check_range(const Entry& e, Quantity q, double v, const std::string& units) {
    std::string problem;
    if (q == Quantity::Fraction && (v < 0.0 || v > 1.0))
      problem = "a fraction lies between 0 and 1";
    if (q == Quantity::Temperature) {
      auto kelvin = convert(v, units, "K");
      if (kelvin && *kelvin < 0.0) problem = "the temperature is below absolute zero";
    } else if (q != Quantity::Power && q != Quantity::Fraction && v < 0.0) {
      problem = std::string("a ") + quantity_info(q).name + " is not negative";
    }
    if (!problem.empty())
      throw InputError(at(file_, e.value) + ": " + describe(e) + ": " + format(v) +
                       (units.empty() ? "" : " " + units) + ": " + problem);
  }

  void note_units(const std::string& given, const UnitReading& r, const CsvCell& where) {
    if (r.gauge) {
      if (noted_.insert("gauge " + given).second)
        notes_.push_back(at(file_, where) + ": \"" + given +
                         "\" is a gauge pressure: the standard atmosphere (" + format(r.offset) +
                         " " + r.units + ") is added to give the absolute pressure in " + r.units);
      return;
    }
    if (r.scale != 1.0 && !r.percent) {
      if (noted_.insert("scaled " + given).second)
        notes_.push_back(at(file_, where) + ": \"" + given + "\" read as " + format(r.scale) + " " +
                         r.units);
      return;
    }
    if (r.percent) {
      if (noted_.insert("% " + given).second)
        notes_.push_back(at(file_, where) + ": \"" + given +
                         "\" read as a percentage (divided by 100)");
      return;
    }
    if (given.empty() || r.units.empty() || lower(given) == lower(r.units)) return;
    if (noted_.insert(given).second)
      notes_.push_back(at(file_, where) + ": units \"" + given + "\" read as \"" + r.units + "\"");
  }

  std::string file_;
  std::vector<std::string>& notes_;
  std::set<std::string> noted_;
};

// The slot a phase-less property goes to in a one-phase stream.
const char* phase_slot(const std::string& pseudo, bool vapour, const std::string& kind) {
  const bool light = kind == "vokel" || kind == "vokex";
  if (pseudo == kPhaseViscosity)
    return vapour  ? slot::kVaporViscosity
           : light ? slot::kLightLiquidViscositySim
                   : slot::kLiquidViscosity;
  if (pseudo == kPhaseConductivity)
    return vapour  ? slot::kVaporConductivity
           : light ? slot::kLightLiquidConductivitySim
                   : slot::kLiquidConductivity;
  return vapour  ? slot::kVaporHeatCapacity
         : light ? slot::kLightLiquidHeatCapacitySim
                 : slot::kLiquidHeatCapacity;
}

std::optional<double> number_of(const StreamOut& s, const std::string& name) {
  auto it = s.slots.find(name);
  if (it == s.slots.end() || it->second.value.kind != qnhost::SlotValue::Kind::Number)
    return std::nullopt;
  return it->second.value.number;
}

void put(const std::string& file, StreamOut& s, const std::string& name, Value v) {
  auto [it, fresh] = s.slots.emplace(name, v);
  if (!fresh)
    throw InputError(at(file, v.cell) + ": the stream \"" + s.name + "\" gets \"" + name +
                     "\" twice (also line " + std::to_string(it->second.cell.line) + ", column " +
                     std::to_string(it->second.cell.column) + ")");
}

// Pseudo slots into module slots, per stream.
void resolve_stream(const std::string& file, StreamOut& s, std::map<std::string, Value>& pseudo,
                    const std::string& kind, std::vector<std::string>& notes) {
  if (auto molar = pseudo.find(kMolarVaporFraction); molar != pseudo.end()) {
    const double y = molar->second.value.number;
    auto mv = pseudo.find(kVaporMolecularWeight), ml = pseudo.find(kLiquidMolecularWeight);
    double x = y;
    if (y > 0.0 && y < 1.0) {
      if (mv == pseudo.end() || ml == pseudo.end() || !(mv->second.value.number > 0) ||
          !(ml->second.value.number > 0))
        throw InputError(at(file, molar->second.cell) + ": stream \"" + s.name +
                         "\": a molar vapour fraction becomes the mass fraction the module "
                         "reads only with the molecular weights of both phases: add \"Vapour "
                         "Molecular Weight\" and \"Liquid Molecular Weight\", or give \"Mass "
                         "Vapour Fraction\"");
      const double a = y * mv->second.value.number, b = (1.0 - y) * ml->second.value.number;
      x = a / (a + b);
    }
    notes.push_back(at(file, molar->second.cell) + ": stream \"" + s.name + "\": VAPOR FRACTION " +
                    format(x) +
                    " (mass) derived from the molar vapour "
                    "fraction " +
                    format(y) + (y > 0.0 && y < 1.0 ? " and the phases' molecular weights" : ""));
    put(file, s, slot::kVaporFraction, Value{qnhost::SlotValue::Number(x), molar->second.cell});
  }
  for (const char* p : {kPhaseViscosity, kPhaseConductivity, kPhaseHeatCapacity}) {
    auto it = pseudo.find(p);
    if (it == pseudo.end()) continue;
    auto vf = number_of(s, slot::kVaporFraction);
    if (!vf || (*vf != 0.0 && *vf != 1.0))
      throw InputError(at(file, it->second.cell) + ": stream \"" + s.name + "\": " +
                       (vf ? "the stream has two phases (vapour fraction " + format(*vf) + ")"
                           : std::string("the stream has no vapour fraction")) +
                       ", so the phase of this property is not known: name the phase (\"Liquid " +
                       "...\" or \"Vapour ...\", for example \"Liquid Viscosity\")");
    put(file, s, phase_slot(p, *vf == 1.0, kind), it->second);
  }
}

// Tells energy streams, and gives each the slots its kind's heat stream
// check reads.
void mark_energy(const std::string& file, StreamOut& s, const std::string& kind) {
  bool energy = false, work = false;
  const CsvCell* where = &s.where;
  if (s.kind) {
    const std::string k = lower(trim(s.kind->value.text));
    where = &s.kind->cell;
    if (k == "energy" || k == "heat" || k == "duty") {
      energy = true;
    } else if (k == "work" || k == "power") {
      energy = work = true;
    } else if (!(k == "material" || k == "process" || k == "mass" || k == "stream")) {
      throw InputError(at(file, s.kind->cell) + ": \"" + s.kind->value.text +
                       "\" is no stream kind; a stream is \"material\", or \"energy\" (also "
                       "\"heat\"), or \"work\"");
    }
  } else {
    bool other_number = false;
    for (const auto& [name, v] : s.slots)
      if (name != slot::kDutySim && v.value.kind == qnhost::SlotValue::Kind::Number)
        other_number = true;
    energy = number_of(s, slot::kDutySim).has_value() && !other_number;
  }
  s.energy = energy;
  if (!energy) return;
  if (kind == "tamrel") {
    if (auto cls = s.slots.find(slot::kClassSim); cls != s.slots.end()) {
      const std::string c = lower(cls->second.value.text);
      if (c != "heat" && c != "work")
        throw InputError(at(file, cls->second.cell) + ": stream \"" + s.name +
                         "\" is an energy stream but its CLASS (SIM) is \"" +
                         cls->second.value.text + "\"; an energy stream's class is HEAT or WORK");
      return;
    }
    s.slots[slot::kClassSim] = Value{qnhost::SlotValue::Text(work ? "WORK" : "HEAT"), *where};
    return;
  }
  if (kind == "vokel" || kind == "vokex") {
    if (!number_of(s, slot::kDutySim))
      throw InputError(at(file, *where) + ": stream \"" + s.name + "\": a " + kind +
                       " energy stream is told by its duty: give its duty "
                       "(\"Duty\", in power units such as KW or BTU/H)");
    for (const char* p : {slot::kTemperature, slot::kPressure})
      if (auto it = s.slots.find(p); it != s.slots.end())
        throw InputError(at(file, it->second.cell) + ": stream \"" + s.name +
                         "\" is an energy stream, but a " + kind +
                         " energy stream has no temperature and no pressure: with one the "
                         "module takes it for a material stream; leave the cell empty");
    return;
  }
  throw InputError(at(file, *where) + ": stream \"" + s.name + "\" is an energy stream, but the " +
                   kind +
                   " kind has no heat stream check: the module would complete it as a "
                   "material stream; leave it out of the table");
}

// --- the component table

enum class Basis { MassFlow, MolarFlow, MassFraction, MoleFraction };

struct ComponentAmount {
  std::string name;
  double amount = 0.0;
  double weight = 0.0;  // molecular weight, 0 when not given
  CsvCell where;
};

struct StreamComponents {
  Basis basis = Basis::MassFlow;
  std::string units;  // flows: the units library's text
  CsvCell first;
  std::vector<ComponentAmount> items;
  std::map<std::string, std::string> phase_of;  // component -> "" (total) or the phase
};

std::optional<Basis> fraction_basis(const std::string& units, double& scale) {
  const std::string u = lower(trim(units));
  scale = 1.0;
  if (u == "mass fraction" || u == "mass frac" || u == "wt frac" || u == "weight fraction" ||
      u == "kg/kg" || u == "w/w")
    return Basis::MassFraction;
  if (u == "mole fraction" || u == "mol fraction" || u == "molar fraction" || u == "mol frac" ||
      u == "mole frac" || u == "kmol/kmol" || u == "mol/mol")
    return Basis::MoleFraction;
  scale = 0.01;
  if (u == "wt%" || u == "wt %" || u == "mass %" || u == "mass%") return Basis::MassFraction;
  if (u == "mol%" || u == "mol %" || u == "mole %" || u == "mole%") return Basis::MoleFraction;
  return std::nullopt;
}

std::string component_column(const std::string& header) {
  const std::string k = name_key(header);
  if (k == "stream" || k == "stream name") return "stream";
  if (k == "component" || k == "component name" || k == "name") return "component";
  if (k == "flow" || k == "amount" || k == "value" || k == "fraction" || k == "component flow")
    return "amount";
  if (is_units_header(header)) return "units";
  if (k == "phase") return "phase";
  if (k == "molecular weight" || k == "mw" || k == "molar mass" || k == "mol weight")
    return "weight";
  return {};
}

std::map<std::string, StreamComponents> read_components(
    const std::string& text, const std::string& file,
    const std::map<std::string, StreamOut*>& streams, std::vector<std::string>& notes) {
  require_utf8(text, file);
  const auto rows = parse_csv_cells(text, file);
  if (rows.empty()) throw InputError(file + ": the component table is empty");
  std::map<std::string, std::size_t> col;
  for (const auto& cell : rows.front()) {
    const std::string c = component_column(cell.text);
    if (c.empty())
      throw InputError(at(file, cell) + ": \"" + cell.text +
                       "\" is no column of a component table; the columns are stream, "
                       "component, flow, units, and optionally phase and molecular weight");
    if (!col.emplace(c, cell.column - 1).second)
      throw InputError(at(file, cell) + ": the column \"" + c + "\" appears twice");
  }
  for (const char* need : {"stream", "component", "amount", "units"})
    if (!col.count(need))
      throw InputError(file + ": line " + std::to_string(rows.front().front().line) +
                       ": the component table needs the columns stream, component, flow and "
                       "units (missing: " +
                       (std::string(need) == "amount" ? "flow" : need) + ")");
  std::map<std::string, StreamComponents> out;
  std::set<std::string> summed;  // streams whose phases were summed, noted once
  auto cell_of = [&](const std::vector<CsvCell>& row, const char* c) -> CsvCell {
    auto it = col.find(c);
    if (it == col.end() || it->second >= row.size()) {
      CsvCell none;
      none.line = row.front().line;
      none.column = it == col.end() ? 0 : static_cast<int>(it->second) + 1;
      return none;
    }
    return row[it->second];
  };
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (row.size() > rows.front().size())
      throw InputError(at(file, row[rows.front().size()]) +
                       ": the row has more cells than the header has columns");
    const CsvCell stream = cell_of(row, "stream"), component = cell_of(row, "component"),
                  amount = cell_of(row, "amount"), units = cell_of(row, "units"),
                  phase = cell_of(row, "phase"), weight = cell_of(row, "weight");
    for (const CsvCell* c : {&stream, &component, &amount, &units, &phase, &weight})
      if (c->text.find('\0') != std::string::npos)
        throw InputError(at(file, *c) + ": the cell holds a NUL byte");
    auto target = streams.find(stream.text);
    if (target == streams.end())
      throw InputError(at(file, stream) + ": \"" + stream.text +
                       "\" is no stream of the table (the stream names must be the table's)");
    if (target->second->energy)
      throw InputError(at(file, stream) + ": \"" + stream.text +
                       "\" is an energy stream; it carries no components");
    const std::string name = trim(component.text);
    if (name.empty()) throw InputError(at(file, component) + ": the component name is empty");
    double v = 0.0;
    std::size_t length = 0;
    const std::string amount_text = trim(amount.text);
    if (read_number(amount_text, v, length) != NumberRead::Ok || length != amount_text.size() ||
        v < 0.0)
      throw InputError(at(file, amount) + ": \"" + amount.text +
                       "\" is not a flow or fraction; give a decimal number, 0 or more");
    double scale = 1.0;
    Basis basis;
    std::string flow_units;
    if (auto b = fraction_basis(units.text, scale)) {
      basis = *b;
    } else {
      std::string why;
      if (auto mass = read_units(units.text, Quantity::MassFlow, why)) {
        basis = Basis::MassFlow;
        flow_units = mass->units;
      } else if (auto molar = read_units(units.text, Quantity::MolarFlow, why)) {
        basis = Basis::MolarFlow;
        flow_units = molar->units;
      } else {
        const std::string u = lower(trim(units.text));
        throw InputError(
            at(file, units) + ": \"" + units.text + "\" " +
            (u == "%" || u == "fraction" || u == "frac" || u.empty()
                 ? std::string("does not say the basis: mass or mole?")
                 : std::string("is neither a mass or molar flow unit nor a fraction")) +
            "; give a mass flow (KG/H, LB/H), a molar flow (KMOL/H, LBMOL/H), "
            "\"mass fraction\", \"mole fraction\", \"wt%\" or \"mol%\"");
      }
    }
    double mw = 0.0;
    if (!trim(weight.text).empty()) {
      std::size_t n = 0;
      const std::string w = trim(weight.text);
      if (read_number(w, mw, n) != NumberRead::Ok || n != w.size() || !(mw > 0.0))
        throw InputError(at(file, weight) + ": \"" + weight.text +
                         "\" is not a molecular weight; give a positive number (KG/KMOL)");
    }
    std::string ph = lower(trim(phase.text));
    if (ph == "total" || ph == "overall" || ph == "mixed" || ph == "all") ph.clear();
    if (!ph.empty() && ph != "liquid" && ph != "vapour" && ph != "vapor" && ph != "solid" &&
        ph != "light liquid" && ph != "heavy liquid" && ph != "aqueous")
      throw InputError(at(file, phase) + ": \"" + phase.text +
                       "\" is no phase; give total (or leave it empty), liquid, vapour, solid, "
                       "light liquid or heavy liquid");
    auto& sc = out[stream.text];
    if (sc.items.empty()) {
      sc.basis = basis;
      sc.units = flow_units;
      sc.first = amount;
    } else if (sc.basis != basis) {
      throw InputError(at(file, units) + ": stream \"" + stream.text +
                       "\" mixes bases (mass and molar, or flows and fractions) with line " +
                       std::to_string(sc.first.line) + "; give one basis per stream");
    }
    if (basis == Basis::MassFlow || basis == Basis::MolarFlow) {
      auto converted = convert(v, flow_units, sc.units);
      if (!converted)
        throw InputError(at(file, units) + ": \"" + units.text + "\" does not convert to \"" +
                         sc.units + "\" of line " + std::to_string(sc.first.line));
      v = *converted;
    } else {
      v *= scale;
    }
    if (!ph.empty() && summed.insert(stream.text).second)
      notes.push_back(at(file, phase) + ": stream \"" + stream.text +
                      "\": component amounts given per phase are summed into the stream's (the "
                      "module reads a stream's composition, not a phase's)");
    auto seen_phase = sc.phase_of.find(name);
    if (seen_phase != sc.phase_of.end()) {
      if (seen_phase->second.empty() || ph.empty() || seen_phase->second == ph)
        throw InputError(at(file, component) + ": stream \"" + stream.text + "\", component \"" +
                         name + "\" is given twice" +
                         (seen_phase->second != ph ? " (as the total and for a phase)" : ""));
      for (auto& item : sc.items)
        if (item.name == name) {
          item.amount += v;
          if (mw > 0.0) item.weight = mw;
        }
      continue;
    }
    sc.phase_of[name] = ph;
    sc.items.push_back({name, v, mw, component});
  }
  return out;
}

// The component amounts as mass flows in the stream's total-mass-flow
// units (or their own), checked against the total.
std::vector<std::pair<std::string, double>> mass_flows(const std::string& file,
                                                       const std::string& components_file,
                                                       StreamOut& s, StreamComponents& sc,
                                                       std::string& units,
                                                       std::vector<std::string>& notes) {
  auto total = s.slots.find(slot::kTotalMassFlow);
  const bool has_total =
      total != s.slots.end() && total->second.value.kind == qnhost::SlotValue::Kind::Number;
  const bool molar = sc.basis == Basis::MolarFlow || sc.basis == Basis::MoleFraction;
  if (molar)
    for (const auto& item : sc.items)
      if (!(item.weight > 0.0))
        throw InputError(at(components_file, item.where) + ": stream \"" + s.name +
                         "\": molar amounts become the mass flows the module reads with each "
                         "component's molecular weight: add a \"molecular weight\" column "
                         "(KG/KMOL), or give mass flows");
  std::vector<std::pair<std::string, double>> flows;
  if (sc.basis == Basis::MassFlow || sc.basis == Basis::MolarFlow) {
    units = has_total ? total->second.value.text : std::string();
    std::string from = sc.units;
    for (const auto& item : sc.items) {
      double f = item.amount;
      if (sc.basis == Basis::MolarFlow) {
        // KMOL/H x KG/KMOL = KG/H
        auto kmol_h = convert(f, sc.units, "KMOL/H");
        if (!kmol_h)
          throw InputError(at(components_file, item.where) + ": \"" + sc.units +
                           "\" does not convert to KMOL/H");
        f = *kmol_h * item.weight;
        from = "KG/H";
      }
      if (!units.empty()) {
        auto c = convert(f, from, units);
        if (!c)
          throw InputError(at(components_file, item.where) +
                           ": the component flows' units do "
                           "not convert to the stream's total mass flow units \"" +
                           units + "\"");
        f = *c;
      }
      flows.emplace_back(item.name, f);
    }
    if (units.empty()) units = from;
  } else {
    if (!has_total)
      throw InputError(at(components_file, sc.first) + ": stream \"" + s.name +
                       "\": fractions become component flows with the stream's total mass "
                       "flow, and the table gives none: add the stream's mass flow or give "
                       "flows");
    double sum = 0.0, weighted = 0.0;
    for (const auto& item : sc.items) {
      sum += item.amount;
      weighted += item.amount * (molar ? item.weight : 1.0);
    }
    if (std::abs(sum - 1.0) > 0.01)
      throw InputError(at(components_file, sc.first) + ": stream \"" + s.name +
                       "\": the fractions sum to " + format(sum) + "; they must sum to 1");
    units = total->second.value.text;
    for (const auto& item : sc.items)
      flows.emplace_back(item.name, total->second.value.number * item.amount *
                                        (molar ? item.weight : 1.0) / weighted);
  }
  double sum = 0.0;
  for (const auto& f : flows) sum += f.second;
  if (!has_total) {
    s.slots[slot::kTotalMassFlow] = Value{qnhost::SlotValue::Number(sum, units), sc.first};
    notes.push_back(at(components_file, sc.first) + ": stream \"" + s.name +
                    "\": TOTAL MASS FLOW " + format(sum) + " " + units +
                    " derived as the sum of its component flows");
  } else {
    const double t = total->second.value.number;
    if (sum > t * 1.01 + 1e-12)
      throw InputError(at(components_file, sc.first) + ": stream \"" + s.name +
                       "\": the component flows sum to " + format(sum) + " " + units +
                       ", more than the stream's total mass flow " + format(t) + " " + units +
                       " (" + at(file, total->second.cell) + ")");
    if (sum < t * 0.99)
      notes.push_back(at(components_file, sc.first) + ": stream \"" + s.name +
                      "\": the component flows cover " + format(100.0 * sum / t) +
                      "% of the total mass flow; the module gives the rest to the primary "
                      "fluid component");
  }
  return flows;
}

}  // namespace

ImportSummary import_table(const std::string& csv_text, const std::string& file,
                           const ImportOptions& options) {
  ImportSummary summary;
  const TableSource source = resolve_source(options.source);
  summary.kind = source.kind;
  summary.source_type = source.source_type;
  require_utf8(csv_text, file);
  NameTable names(source.kind);
  if (!options.map_file.empty()) {
    require_utf8(options.map_text, options.map_file);
    names.add_mapping(options.map_text, options.map_file);
  }
  const auto rows = parse_csv_cells(csv_text, file);
  if (rows.empty()) throw InputError(file + ": the stream table is empty");
  TableLayout layout = options.layout;
  if (layout == TableLayout::Auto) layout = detect_layout(rows, names, file);
  summary.layout = layout_name(layout);
  Layout table = layout == TableLayout::Slots
                     ? read_slots_layout(rows, names, file, source.kind, summary.notes)
                 : layout == TableLayout::Tidy
                     ? read_tidy_layout(rows, names, file, source.kind, summary.notes)
                     : read_streams_layout(rows, names, file, source.kind, summary.notes);

  Reader reader(file, summary.notes);
  std::vector<StreamOut> streams;
  for (const auto& in : table.streams) {
    StreamOut s;
    s.name = in.name.text;
    s.where = in.name;
    std::map<std::string, Value> pseudo;
    for (const auto& e : in.entries) {
      auto v = reader.read(e);
      if (!v) continue;
      if (e.reading.slot == kKindSlot)
        s.kind = *v;
      else if (e.reading.slot[0] == '{')
        pseudo.emplace(e.reading.slot, *v);
      else
        put(file, s, e.reading.slot, *v);
    }
    if (s.slots.empty() && pseudo.empty()) {
      // Only a name (and perhaps a kind): the module would complete it from
      // nothing.
      summary.notes.push_back(at(file, s.where) + ": stream \"" + s.name +
                              "\" has no values in the table; it is left out");
      continue;
    }
    resolve_stream(file, s, pseudo, source.kind, summary.notes);
    mark_energy(file, s, source.kind);
    streams.push_back(std::move(s));
  }

  if (streams.empty()) throw InputError(file + ": no stream of the table has a value");

  std::map<std::string, StreamComponents> components;
  if (!options.components_file.empty()) {
    if (source.kind == "zyk")
      throw InputError(options.components_file +
                       ": the zyk kind reads no component flows; "
                       "leave out --components");
    std::map<std::string, StreamOut*> by_name;
    for (auto& s : streams) by_name[s.name] = &s;
    components =
        read_components(options.components_text, options.components_file, by_name, summary.notes);
  }

  const std::string project_file = options.project_name + ".prj";
  const std::string sim_file = options.project_name + ".sim";
  int sim_type = check_which_sim_used(source.source_type.c_str());
  if (sim_type > 6) sim_type = 0;
  qnhost::reset();
  qnhost::add_file(project_file, 1);
  qnhost::add_file(sim_file, 1);
  qnhost::add_project(project_file, options.project_name);
  qnhost::add_sim_case(project_file, stprop::object::kSimCaseName, sim_file, sim_type);
  auto sizer = qnhost::add_object(project_file, QN_CLASS_GENERIC, stprop::object::kSizerOptions);
  qnhost::set_slot(sizer, slot::kSourceType, qnhost::SlotValue::Text(source.source_type));

  // Component names as the property library knows them.
  if (!components.empty()) Prop32_Initialize();
  for (auto& s : streams) {
    auto object = qnhost::add_object(sim_file, 705, s.name);
    auto stream = qnhost::add_object(project_file, 3005, s.name);
    if (auto it = components.find(s.name); it != components.end()) {
      std::string units;
      auto flows = mass_flows(file, options.components_file, s, it->second, units, summary.notes);
      for (std::size_t i = 0; i < flows.size(); ++i) {
        const auto match = qnhost::find_component(flows[i].first);
        const CsvCell& where = it->second.items[i].where;
        if (match.name.empty()) {
          std::string close;
          for (const auto& c : match.candidates) close += (close.empty() ? "" : ", ") + c;
          summary.notes.push_back(
              at(options.components_file, where) + ": component \"" + flows[i].first +
              "\" is not in the property library" +
              (close.empty() ? std::string() : " (" + close + ")") +
              "; the module's component maps may still know it, otherwise its share goes to "
              "the primary fluid component");
        } else if (match.name != flows[i].first) {
          summary.notes.push_back(at(options.components_file, where) + ": component \"" +
                                  flows[i].first + "\" read as \"" + match.name + "\" (" +
                                  match.how + ")");
          flows[i].first = match.name;
        }
      }
      std::stable_sort(flows.begin(), flows.end(),
                       [](const auto& a, const auto& b) { return a.second > b.second; });
      if (!s.slots.count(slot::kPrimaryFluidComponent) && !flows.empty()) {
        s.slots[slot::kPrimaryFluidComponent] =
            Value{qnhost::SlotValue::Text(flows.front().first), it->second.first};
        summary.notes.push_back(at(options.components_file, it->second.first) + ": stream \"" +
                                s.name + "\": PRIMARY FLUID COMPONENT \"" + flows.front().first +
                                "\" derived as its largest component");
      }
      if (source.kind == "vokel" || source.kind == "vokex") {
        const double total = number_of(s, slot::kTotalMassFlow).value_or(0.0);
        std::vector<std::string> names_list, fractions;
        for (const auto& [name, flow] : flows) {
          names_list.push_back(name);
          fractions.push_back(format(total > 0 ? flow / total : 0.0));
        }
        qnhost::set_slot(object, slot::kComponentName, qnhost::SlotValue::List(names_list));
        qnhost::set_slot(object, slot::kComponentMassFrac, qnhost::SlotValue::List(fractions));
      } else {
        const std::string flows_name = s.name + " - COMPONENT FLOWS";
        auto flow_object = qnhost::add_object(sim_file, QN_CLASS_GENERIC, flows_name);
        for (const auto& [name, flow] : flows)
          qnhost::set_slot(flow_object, name, qnhost::SlotValue::Number(flow));
        qnhost::set_slot(object, slot::kComponentFlowRates, qnhost::SlotValue::Text(flows_name));
        qnhost::set_slot(object, slot::kComponentFlowUnits, qnhost::SlotValue::Text(units));
      }
    }
    for (const auto& [name, v] : s.slots) qnhost::set_slot(object, name, v.value);
    // The host copies the primary fluid component onto the project stream.
    if (auto p = s.slots.find(slot::kPrimaryFluidComponent); p != s.slots.end())
      qnhost::set_slot(stream, slot::kPrimaryFluidComponent, p->second.value);
    (s.energy ? summary.energy : summary.material).push_back(s.name);
  }
  if (!components.empty()) Prop32_Terminate();
  if (summary.kind == "vokex")
    summary.notes.push_back("the report's source type \"" + summary.source_type +
                            "\" stands for vokel and vokex: complete it with --stream-check vokex");
  return summary;
}

}  // namespace stprop_tool
