#include "tools/import_table.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "hostlib/qnstore.h"
#include "include/stprop.h"
#include "tools/report.h"

namespace stprop_tool {

std::vector<std::vector<std::string>> parse_csv(const std::string& text,
                                                const std::string& source) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, field_started = false;
  int line = 1, quote_line = 0;
  auto end_field = [&] {
    row.push_back(field);
    field.clear();
    field_started = false;
  };
  auto end_row = [&] {
    end_field();
    if (!(row.size() == 1 && row[0].empty())) rows.push_back(row);
    row.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        if (c == '\n') ++line;
        field += c;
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
      end_row();
      ++line;
    } else if (c == '\r') {
      // CRLF: the LF ends the row
    } else {
      field += c;
      field_started = true;
    }
  }
  if (quoted)
    throw InputError(source + ": line " + std::to_string(quote_line) +
                     ": a quoted field is never closed");
  if (!field.empty() || !row.empty()) end_row();
  return rows;
}

namespace {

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
void require_utf8(const std::string& text, const std::string& place_of_text) {
  const std::size_t valid = utf8_prefix(text);
  if (valid == text.size()) return;
  const auto line = 1 + std::count(text.begin(), text.begin() + valid, '\n');
  throw InputError(place_of_text + ": line " + std::to_string(line) + ": not UTF-8 text");
}

bool read_number(const std::string& s, double& v) {
  if (s.empty()) return false;
  const char* begin = s.c_str();
  char* end = nullptr;
  errno = 0;
  v = std::strtod(begin, &end);
  while (*end == ' ' || *end == '\t') ++end;
  return end != begin && *end == '\0' && errno != ERANGE && std::isfinite(v);
}

}  // namespace

void import_table(const std::string& csv_text, const std::string& source,
                  const std::string& source_type, const std::string& project_name) {
  require_utf8(csv_text, source);
  if (utf8_prefix(source_type) != source_type.size())
    throw InputError("the source type is not UTF-8 text");
  auto rows = parse_csv(csv_text, source);
  if (rows.empty()) throw InputError(source + ": the stream table is empty");
  const auto& header = rows.front();
  if (header.size() < 3)
    throw InputError(source +
                     ": line 1: the header needs \"slot\", \"units\" and at least one "
                     "stream column");
  std::vector<std::string> streams(header.begin() + 2, header.end());
  std::set<std::string> seen;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    if (streams[i].empty())
      throw InputError(source + ": line 1, column " + std::to_string(i + 3) +
                       ": a stream column has no name");
    if (!seen.insert(streams[i]).second)
      throw InputError(source + ": line 1: the stream \"" + streams[i] + "\" appears twice");
  }
  const std::string project_file = project_name + ".prj";
  const std::string sim_file = project_name + ".sim";
  int sim_type = check_which_sim_used(source_type.c_str());
  if (sim_type > 6) sim_type = 0;
  qnhost::reset();
  qnhost::add_file(project_file, 1);
  qnhost::add_file(sim_file, 1);
  qnhost::add_project(project_file, project_name);
  qnhost::add_sim_case(project_file, "proc", sim_file, sim_type);
  auto options = qnhost::add_object(project_file, QN_CLASS_GENERIC, "QUARNEL sizer options");
  qnhost::set_slot(options, "source type", qnhost::SlotValue::Text(source_type));
  std::vector<qnhost::ObjectRef> objects;
  for (const auto& name : streams) {
    objects.push_back(qnhost::add_object(sim_file, 705, name));
    qnhost::add_object(project_file, 3005, name);
  }
  std::set<std::string> slots_seen;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto& row = rows[r];
    const std::string place = source + ": line " + std::to_string(r + 1);
    if (row.empty() || row[0].empty()) throw InputError(place + ": the row has no slot name");
    if (!slots_seen.insert(row[0]).second)
      throw InputError(place + ": the slot \"" + row[0] + "\" appears twice");
    if (row.size() > streams.size() + 2)
      throw InputError(place + ": the row has more cells than the header has streams");
    const std::string units = row.size() > 1 ? row[1] : std::string();
    for (std::size_t c = 2; c < row.size(); ++c) {
      const std::string& cell = row[c];
      if (cell.empty()) continue;
      double v = 0.0;
      if (read_number(cell, v))
        qnhost::set_slot(objects[c - 2], row[0], qnhost::SlotValue::Number(v, units));
      else
        qnhost::set_slot(objects[c - 2], row[0], qnhost::SlotValue::Text(cell));
    }
  }
}

}  // namespace stprop_tool
