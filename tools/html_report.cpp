#include "tools/html_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "tools/display_units.h"
#include "tools/results_json.h"

namespace stprop_tool {

std::string html_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

struct SourceStyle {
  Source source;
  const char* css;  // class suffix
  const char* colour;
  const char* label;
};

const std::array<SourceStyle, 7> kSources = {{
    {Source::Report, "report", "#e3e3e3", "report: as the simulator gave it"},
    {Source::Derived, "derived", "#c9daf8",
     "derived: by a stream check or flow/density derivation"},
    {Source::Kept, "kept", "#b6d7a8", "kept: a simulator value the estimator kept"},
    {Source::Estimated, "estimated", "#ffe599", "estimated: by the property library"},
    {Source::Fallback, "fallback", "#ea9999", "fallback: the module's fixed default"},
    {Source::NoInput, "noinput", "#b4a7d6", "no input: 0 written for a missing input"},
    {Source::Absent, "absent", "#ffffff", "absent: the stream has no such value"},
}};

const SourceStyle& style_of(Source s) {
  for (const auto& st : kSources)
    if (st.source == s) return st;
  return kSources.back();
}

const char* const kPhases[3] = {"liquid", "vapour", "solid"};
const char* const kPhaseColours[3] = {"#2b6cb0", "#ed8936", "#8d6e63"};

std::string num(double v, const char* format = "%.6g") {
  char buf[40];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Coordinates in the SVG, to a tenth of a pixel.
std::string px(double v) { return num(v, "%.1f"); }

const ResultValue* find(const StreamResult& s, const char* quantity, const char* phase) {
  for (const auto& v : s.values)
    if (v.quantity == quantity && v.phase == phase) return &v;
  return nullptr;
}

double number_of(const ResultValue* v) { return v && v->value && *v->value > 0 ? *v->value : 0.0; }

std::vector<const StreamResult*> material_streams(const RunResults& r) {
  std::vector<const StreamResult*> out;
  for (const auto& s : r.streams)
    if (!s.energy) out.push_back(&s);
  return out;
}

std::string units_of(const std::vector<const StreamResult*>& streams, const char* quantity) {
  for (const auto* s : streams)
    for (const auto& v : s->values)
      if (v.quantity == quantity && v.value && !v.units.empty()) return v.units;
  return "";
}

constexpr double kLabelWidth = 150, kBarArea = 560, kRow = 18, kTop = 28;

void svg_open(std::string& out, const char* id, double width, double height,
              const std::string& title) {
  out += "<svg id=\"" + std::string(id) +
         "\" class=\"plot\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + px(width) +
         "\" height=\"" + px(height) + "\" viewBox=\"0 0 " + px(width) + " " + px(height) +
         "\" role=\"img\"><title>" + html_escape(title) + "</title>";
}

void phase_key(std::string& out, double x, double y) {
  for (int p = 0; p < 3; ++p) {
    out += "<rect x=\"" + px(x + p * 90) + "\" y=\"" + px(y - 9) +
           "\" width=\"10\" height=\"10\" fill=\"" + kPhaseColours[p] + "\"/><text x=\"" +
           px(x + p * 90 + 14) + "\" y=\"" + px(y) + "\">" + kPhases[p] + "</text>";
  }
}

// Stacked bars of each stream's liquid, vapour and solid share of its mass
// flow: one mark (a group of bars) per stream; in the dense form one path per
// phase with a line per stream.
void mass_split_plot(std::string& out, const std::vector<const StreamResult*>& streams,
                     bool dense) {
  const std::size_t n = streams.size();
  const double height = dense ? 600 + kTop + 20 : kTop + n * kRow + 24;
  const double width = kLabelWidth + kBarArea + 40;
  svg_open(out, "mass-split", width, height, "Phase mass split of every material stream");
  phase_key(out, kLabelWidth, 16);
  std::array<std::string, 3> paths;
  const double line = dense ? std::max(600.0 / std::max<std::size_t>(n, 1), 0.05) : 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& s = *streams[i];
    double flows[3], total = 0;
    for (int p = 0; p < 3; ++p) total += flows[p] = number_of(find(s, "mass flow", kPhases[p]));
    if (dense) {
      const double y = kTop + (i + 0.5) * line;
      double x = kLabelWidth;
      for (int p = 0; p < 3; ++p) {
        if (total <= 0 || flows[p] <= 0) continue;
        const double w = kBarArea * flows[p] / total;
        paths[p] += "M" + px(x) + " " + num(y, "%.2f") + "h" + px(w);
        x += w;
      }
      continue;
    }
    const double y = kTop + i * kRow;
    out += "<g class=\"mark\" data-stream=\"" + html_escape(s.name) + "\"><title>" +
           html_escape(s.name);
    for (int p = 0; p < 3; ++p)
      out += std::string(", ") + kPhases[p] + " " +
             (total > 0 ? num(100 * flows[p] / total, "%.1f") + "%" : std::string("-"));
    out += "</title><text class=\"label\" x=\"" + px(kLabelWidth - 6) + "\" y=\"" + px(y + 12) +
           "\">" + html_escape(s.name) + "</text>";
    double x = kLabelWidth;
    if (total <= 0)
      out += "<text class=\"note\" x=\"" + px(x + 4) + "\" y=\"" + px(y + 12) +
             "\">no mass flow</text>";
    for (int p = 0; p < 3 && total > 0; ++p) {
      const double w = kBarArea * flows[p] / total;
      if (w <= 0) continue;
      out += "<rect x=\"" + px(x) + "\" y=\"" + px(y + 2) + "\" width=\"" + px(w) + "\" height=\"" +
             px(kRow - 4) + "\" fill=\"" + kPhaseColours[p] + "\"/>";
      x += w;
    }
    out += "</g>";
  }
  if (dense)
    for (int p = 0; p < 3; ++p)
      if (!paths[p].empty())
        out += "<path class=\"dense\" stroke=\"" + std::string(kPhaseColours[p]) +
               "\" stroke-width=\"" + num(line, "%.3f") + "\" d=\"" + paths[p] + "\"/>";
  const double axis = height - 8;
  for (int t = 0; t <= 4; ++t)
    out += "<text class=\"axis\" x=\"" + px(kLabelWidth + t * kBarArea / 4) + "\" y=\"" + px(axis) +
           "\">" + std::to_string(t * 25) + "%</text>";
  out += "</svg>\n";
}

// Each stream's liquid, vapour and solid volumetric flow, one panel per
// phase, each panel scaled to its own largest flow (marked at its right).
void volume_plot(std::string& out, const std::vector<const StreamResult*>& streams, bool dense,
                 const std::string& units) {
  const std::size_t n = streams.size();
  const double panel = 190, gap = 10;
  const double height = dense ? 600 + kTop + 20 : kTop + n * kRow + 24;
  const double width = kLabelWidth + 3 * (panel + gap) + 10;
  svg_open(out, "volume-flows", width, height,
           "Phase volumetric flows of every material stream" +
               (units.empty() ? "" : " (" + units + ")"));
  double largest[3] = {0, 0, 0};
  for (const auto* s : streams)
    for (int p = 0; p < 3; ++p)
      largest[p] = std::max(largest[p], number_of(find(*s, "volumetric flow", kPhases[p])));
  for (int p = 0; p < 3; ++p) {
    const double x0 = kLabelWidth + p * (panel + gap);
    out += "<text class=\"panel\" x=\"" + px(x0) + "\" y=\"16\" fill=\"" + kPhaseColours[p] +
           "\">" + kPhases[p] + "</text><text class=\"axis\" x=\"" + px(x0 + panel) + "\" y=\"" +
           px(height - 8) + "\" text-anchor=\"end\">" + num(largest[p]) +
           (units.empty() ? "" : " " + html_escape(units)) + "</text><line x1=\"" + px(x0) +
           "\" y1=\"" + px(kTop - 2) + "\" x2=\"" + px(x0) + "\" y2=\"" + px(height - 20) +
           "\" stroke=\"#999\"/>";
  }
  std::array<std::string, 3> paths;
  const double line = dense ? std::max(600.0 / std::max<std::size_t>(n, 1), 0.05) : 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& s = *streams[i];
    double flows[3];
    for (int p = 0; p < 3; ++p) flows[p] = number_of(find(s, "volumetric flow", kPhases[p]));
    if (dense) {
      const double y = kTop + (i + 0.5) * line;
      for (int p = 0; p < 3; ++p)
        if (flows[p] > 0)
          paths[p] += "M" + px(kLabelWidth + p * (panel + gap)) + " " + num(y, "%.2f") + "h" +
                      px(panel * flows[p] / largest[p]);
      continue;
    }
    const double y = kTop + i * kRow;
    out += "<g class=\"mark\" data-stream=\"" + html_escape(s.name) + "\"><title>" +
           html_escape(s.name);
    for (int p = 0; p < 3; ++p) {
      const ResultValue* v = find(s, "volumetric flow", kPhases[p]);
      out +=
          std::string(", ") + kPhases[p] + " " +
          (v && v->value ? num(*v->value) + (units.empty() ? "" : " " + html_escape(units)) : "-");
    }
    out += "</title><text class=\"label\" x=\"" + px(kLabelWidth - 6) + "\" y=\"" + px(y + 12) +
           "\">" + html_escape(s.name) + "</text>";
    for (int p = 0; p < 3; ++p) {
      if (flows[p] <= 0) continue;
      out += "<rect x=\"" + px(kLabelWidth + p * (panel + gap)) + "\" y=\"" + px(y + 2) +
             "\" width=\"" + px(panel * flows[p] / largest[p]) + "\" height=\"" + px(kRow - 4) +
             "\" fill=\"" + kPhaseColours[p] + "\"/>";
    }
    out += "</g>";
  }
  if (dense)
    for (int p = 0; p < 3; ++p)
      if (!paths[p].empty())
        out += "<path class=\"dense\" stroke=\"" + std::string(kPhaseColours[p]) +
               "\" stroke-width=\"" + num(line, "%.3f") + "\" d=\"" + paths[p] + "\"/>";
  out += "</svg>\n";
}

// A column of the table and the map: one value key (value_keys()).
using Column = std::string;

std::vector<Column> columns_of(const RunResults& r) {
  std::vector<Column> cols;
  std::map<Column, bool> seen;
  for (const auto& s : r.streams)
    for (const auto& key : value_keys(s))
      if (seen.emplace(key, true).second) cols.push_back(key);
  return cols;
}

// The stream's value in each column, or null.
std::vector<const ResultValue*> row_of(const StreamResult& s, const std::vector<Column>& cols) {
  std::map<std::string, const ResultValue*> by_key;
  const auto keys = value_keys(s);
  for (std::size_t i = 0; i < keys.size(); ++i) by_key.emplace(keys[i], &s.values[i]);
  std::vector<const ResultValue*> row;
  row.reserve(cols.size());
  for (const auto& c : cols) {
    auto it = by_key.find(c);
    row.push_back(it == by_key.end() ? nullptr : it->second);
  }
  return row;
}

const char* source_text(Source s) { return s == Source::Absent ? "absent" : source_name(s); }

// The table by source: a cell per stream and value, coloured by its source;
// one mark (a row) per stream. In the dense form a bar per value column
// with the share of each source over every stream.
void source_map(std::string& out, const RunResults& all, bool dense) {
  const auto cols = columns_of(all);
  const double cell = 14, left = kLabelWidth, head = 120;
  if (!dense) {
    const double width = left + cols.size() * cell + head;
    const double height = head + all.streams.size() * cell + 10;
    svg_open(out, "source-map", width, height, "Where each value of the table came from");
    for (std::size_t c = 0; c < cols.size(); ++c) {
      const double x = left + c * cell + cell / 2 + 4;
      out += "<text class=\"col\" transform=\"translate(" + px(x) + "," + px(head - 4) +
             ") rotate(-60)\">" + html_escape(cols[c]) + "</text>";
    }
    for (std::size_t i = 0; i < all.streams.size(); ++i) {
      const auto& s = all.streams[i];
      const double y = head + i * cell;
      out += "<g class=\"mark\" data-stream=\"" + html_escape(s.name) +
             "\"><text class=\"label\" x=\"" + px(left - 6) + "\" y=\"" + px(y + 11) + "\">" +
             html_escape(s.name) + "</text>";
      const auto row = row_of(s, cols);
      for (std::size_t c = 0; c < cols.size(); ++c) {
        const Source src = row[c] ? row[c]->source : Source::Absent;
        const std::string detail = row[c] ? row[c]->detail : "";
        const auto& st = style_of(src);
        out += "<rect class=\"s-" + std::string(st.css) + "\" x=\"" + px(left + c * cell) +
               "\" y=\"" + px(y) + "\" width=\"" + px(cell - 1) + "\" height=\"" + px(cell - 1) +
               "\" fill=\"" + st.colour + "\" stroke=\"#ddd\" stroke-width=\"0.5\"><title>" +
               html_escape(s.name + ", " + cols[c] + ": " + source_text(src) +
                           (detail.empty() ? "" : " (" + detail + ")")) +
               "</title></rect>";
      }
      out += "</g>";
    }
    out += "</svg>\n";
    return;
  }
  // Dense: per column, the share of every source.
  std::vector<std::array<std::size_t, kSources.size()>> counts(cols.size());
  for (const auto& s : all.streams) {
    const auto row = row_of(s, cols);
    for (std::size_t c = 0; c < cols.size(); ++c) {
      const Source src = row[c] ? row[c]->source : Source::Absent;
      for (std::size_t k = 0; k < kSources.size(); ++k)
        if (kSources[k].source == src) counts[c][k]++;
    }
  }
  const double width = left + kBarArea + 20, height = kTop + cols.size() * kRow + 10;
  svg_open(out, "source-map", width, height, "Share of every source, per value of the table");
  for (std::size_t c = 0; c < cols.size(); ++c) {
    const double y = kTop + c * kRow;
    out += "<g class=\"mark\" data-column=\"" + html_escape(cols[c]) +
           "\"><text class=\"label\" x=\"" + px(left - 6) + "\" y=\"" + px(y + 12) + "\">" +
           html_escape(cols[c]) + "</text>";
    double x = left;
    const double n = std::max<double>(all.streams.size(), 1);
    for (std::size_t k = 0; k < kSources.size(); ++k) {
      if (!counts[c][k]) continue;
      const double w = kBarArea * counts[c][k] / n;
      out += "<rect x=\"" + px(x) + "\" y=\"" + px(y + 2) + "\" width=\"" + px(w) + "\" height=\"" +
             px(kRow - 4) + "\" fill=\"" + kSources[k].colour +
             "\" stroke=\"#999\" stroke-width=\"0.5\"><title>" + html_escape(cols[c]) + ": " +
             std::to_string(counts[c][k]) + " " + source_text(kSources[k].source) +
             "</title></rect>";
      x += w;
    }
    out += "</g>";
  }
  out += "</svg>\n";
}

void stream_table(std::string& out, const RunResults& table) {
  const auto cols = columns_of(table);
  // A column's units when every stream shows it in the same units.
  std::vector<std::string> units(cols.size());
  std::vector<bool> mixed(cols.size(), false);
  std::vector<std::vector<const ResultValue*>> rows;
  rows.reserve(table.streams.size());
  for (const auto& s : table.streams) {
    rows.push_back(row_of(s, cols));
    for (std::size_t c = 0; c < cols.size(); ++c) {
      const ResultValue* v = rows.back()[c];
      if (!v || !v->value || v->units.empty()) continue;
      if (units[c].empty())
        units[c] = v->units;
      else if (units[c] != v->units)
        mixed[c] = true;
    }
  }
  out += "<div class=\"scroll\"><table id=\"streams\"><thead><tr><th>stream</th><th>kind</th>";
  for (std::size_t c = 0; c < cols.size(); ++c)
    out += "<th data-column=\"" + html_escape(cols[c]) + "\">" + html_escape(cols[c]) +
           "<br><span class=\"u\">" +
           (mixed[c] ? std::string("(per value)") : html_escape(units[c])) + "</span></th>";
  out += "</tr></thead><tbody>\n";
  for (std::size_t si = 0; si < table.streams.size(); ++si) {
    const auto& s = table.streams[si];
    out += "<tr data-stream=\"" + html_escape(s.name) + "\"><th>" + html_escape(s.name) +
           "</th><td>" + (s.energy ? "energy" : "material") + "</td>";
    for (std::size_t c = 0; c < cols.size(); ++c) {
      const ResultValue* v = rows[si][c];
      if (!v) {
        out += "<td class=\"s-absent\"></td>";
        continue;
      }
      const auto& st = style_of(v->source);
      std::string title = source_text(v->source);
      if (!v->detail.empty()) title += ": " + v->detail.str();
      if (!v->slot.empty()) title += " [" + v->slot.str() + "]";
      out += "<td class=\"s-" + std::string(st.css) + "\" title=\"" + html_escape(title) + "\">";
      if (!v->text.empty()) out += html_escape(v->text) + (v->value ? " " : "");
      if (v->value) {
        out += num(*v->value);
        if (mixed[c] && !v->units.empty()) out += " " + html_escape(v->units);
      }
      out += "</td>";
    }
    out += "</tr>\n";
  }
  out += "</tbody></table></div>\n";
}

const char* const kStyle = R"(body{font:14px/1.4 system-ui,sans-serif;margin:24px;color:#222}
h1{font-size:22px;margin:0 0 4px}h2{font-size:17px;margin:28px 0 8px;border-bottom:1px solid #ccc}
.meta{color:#555}.legend span{display:inline-block;margin:2px 10px 2px 0}
.legend i{display:inline-block;width:12px;height:12px;border:1px solid #999;margin-right:4px;vertical-align:-2px}
table{border-collapse:collapse;font-size:12px}td,th{border:1px solid #ccc;padding:2px 6px;text-align:right;white-space:nowrap}
thead th{background:#f4f4f4;position:sticky;top:0}tbody th{text-align:left}.u{font-weight:normal;color:#666}
.scroll{overflow:auto;max-height:80vh}svg.plot{display:block;margin:8px 0;font-size:11px}
svg .label{text-anchor:end}svg .axis{fill:#555}svg .note{fill:#888}svg .panel{font-weight:bold}
svg path.dense{fill:none}g.mark:hover rect{stroke:#000;stroke-width:1}tr.hl th,tr.hl td{outline:2px solid #000}
ul.findings{font-family:ui-monospace,monospace;font-size:12px}
)";

// Pointing at a stream in a plot marks its row in the table.
const char* const kScript = R"(
(function(){
  var rows={};
  document.querySelectorAll('#streams tbody tr').forEach(function(r){rows[r.dataset.stream]=r;});
  document.querySelectorAll('g.mark[data-stream]').forEach(function(g){
    var r=rows[g.dataset.stream]; if(!r) return;
    g.addEventListener('mouseenter',function(){r.classList.add('hl');});
    g.addEventListener('mouseleave',function(){r.classList.remove('hl');});
    g.addEventListener('click',function(){r.scrollIntoView({block:'center'});});
  });
  document.body.dataset.ready='1';
})();
)";

}  // namespace

std::string html_report(const RunResults& all, const RunResults& table, const HtmlOptions& o) {
  const auto material = material_streams(all);
  const bool dense = all.streams.size() > o.table_limit;
  const bool show_table = !dense || !o.streams_pattern.empty();
  std::size_t energy = all.streams.size() - material.size();
  std::map<Source, std::size_t> counts;
  for (const auto& s : all.streams)
    for (const auto& v : s.values) counts[v.source]++;

  std::string out;
  out.reserve(16384 + all.streams.size() * (dense ? 120 : 3000));
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
      "'unsafe-inline'; "
      "script-src 'unsafe-inline'; img-src data:\">"
      "<title>Streams of " +
      html_escape(all.project) + "</title><style>" + kStyle + "</style></head><body>\n";
  out += "<h1>Streams of project " + html_escape(all.project) +
         "</h1>\n<p class=\"meta\" id=\"summary\">Report " + html_escape(all.report) +
         "; simulator " + html_escape(all.simulator) + "; " + std::to_string(material.size()) +
         " material stream(s), " + std::to_string(energy) + " energy stream(s); values shown in " +
         html_escape(o.unit_system) + " units; project unit type " + unit_type_name(all.unit_type) +
         " (" + std::to_string(all.unit_type) + ").</p>\n";
  out += "<p class=\"legend\" id=\"legend\">";
  for (const auto& st : kSources)
    out += "<span><i class=\"s-" + std::string(st.css) + "\" style=\"background:" + st.colour +
           "\"></i>" + html_escape(st.label) + " (" + std::to_string(counts[st.source]) +
           ")</span>";
  out += "</p>\n<style>";
  for (const auto& st : kSources)
    out += "td.s-" + std::string(st.css) + "{background:" + st.colour + "}";
  out += "</style>\n";

  out += "<h2>Findings (" + std::to_string(all.findings.size()) + ")</h2>\n";
  if (all.findings.empty()) {
    out += "<p id=\"findings\">No findings.</p>\n";
  } else {
    if (all.findings.size() > o.findings_limit) {
      // Many findings: how many per slot, then the first of them.
      std::map<std::string, std::size_t> per_slot;
      for (const auto& f : all.findings) per_slot[f.slot.empty() ? "(the object)" : f.slot]++;
      out +=
          "<table id=\"findings-per-slot\"><thead><tr><th>slot</th><th>findings</th></tr></thead>"
          "<tbody>";
      for (const auto& [slot, n] : per_slot)
        out += "<tr><td>" + html_escape(slot) + "</td><td>" + std::to_string(n) + "</td></tr>";
      out += "</tbody></table>\n<p class=\"meta\">The first " + std::to_string(o.findings_limit) +
             " of " + std::to_string(all.findings.size()) +
             " findings; the results file (--json) and standard error list every one.</p>\n";
    }
    out += "<ul class=\"findings\" id=\"findings\">";
    const std::size_t shown = std::min(all.findings.size(), o.findings_limit);
    for (std::size_t i = 0; i < shown; ++i) {
      const auto& f = all.findings[i];
      std::string where = f.file;
      if (!f.object.empty()) where += ", " + f.object;
      if (!f.slot.empty()) where += ", " + f.slot;
      out += "<li>" + html_escape(where + ": " + f.message) + "</li>\n";
    }
    out += "</ul>\n";
  }

  out += "<h2>Phase mass split</h2>\n";
  if (dense)
    out += "<p class=\"meta\">" + std::to_string(material.size()) +
           " streams, one line each, in the order of the report.</p>\n";
  mass_split_plot(out, material, dense);
  const std::string vol_units = units_of(material, "volumetric flow");
  out += "<h2>Phase volumetric flows</h2>\n";
  volume_plot(out, material, dense, vol_units);
  out += "<h2>Sources of the values</h2>\n";
  source_map(out, all, dense);

  out += "<h2>Stream table</h2>\n";
  if (show_table) {
    if (!o.streams_pattern.empty())
      out += "<p class=\"meta\">" + std::to_string(table.streams.size()) + " of " +
             std::to_string(all.streams.size()) + " streams, those matching " +
             html_escape(o.streams_pattern) + ".</p>\n";
    stream_table(out, table);
  } else {
    out += "<p class=\"meta\" id=\"no-table\">" + std::to_string(all.streams.size()) +
           " streams are more than a page holds; the table is left out. Choose the streams it "
           "shows with "
           "--streams PATTERN.</p>\n";
  }
  out += std::string("<script>") + kScript + "</script>\n</body></html>\n";
  return out;
}

}  // namespace stprop_tool
