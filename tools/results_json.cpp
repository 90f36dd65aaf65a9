/*
 * Turns a run's results into JSON text without building a document tree. The summary stands before
 * the streams in the text, so the writer first goes through all findings and streams to sort and
 * count them, then appends the text piece by piece to one buffer. That buffer is handed to the
 * caller's function and emptied each time it has grown to a block, and once more at the end.
 * Strings from the results go through one escaping routine, which also replaces malformed UTF-8.
 */
#include "tools/results_json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

namespace stprop_tool {

const char* unit_type_name(int unit_type) {
  return unit_type == 0 ? "us" : unit_type == 1 ? "metric" : "neither";
}

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t utf8_sequence(const std::string& text, std::size_t i) {
  // The cast matters where char is signed: a byte such as 0xE2 would otherwise be negative and
  // miss the ranges below.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms. A stray continuation
  // byte (0x80 to 0xBF) matches no range and gives 0.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    // After 0xE0 a second byte below 0xA0 would be an overlong form; the 0x90 bound after 0xF0
    // does the same for four bytes.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    // A higher second byte would pass U+10FFFF, the last code point.
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Must come before the continuation bytes are read: a text ending in E2 82 has n = 3 but two
  // bytes left, so it gives 0.
  if (i + n > text.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return n;
}

// Appends text as a JSON string literal.
// A character a JSON string holds as it is.
bool plain_json_char(char ch) {
  const unsigned char c = static_cast<unsigned char>(ch);
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

void append_json_string(std::string& out, const std::string& text) {
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else if (c < 0x80) {
          // The run of characters written as they are, in one go.
          std::size_t end = i + 1;
          while (end < text.size() && plain_json_char(text[end])) ++end;
          // The loop's own ++i follows, so i is left on the last character copied. In ab"c the run
          // from 0 ends at 2, i becomes 1, and the next turn sees the quote.
          out.append(text, i, end - i);
          i = end - 1;
        } else if (std::size_t n = utf8_sequence(text, i)) {
          out.append(text, i, n);
          i += n - 1;
        } else {
          // Only this one byte is consumed, so a cut-off E2 82 gives two replacement characters.
          out += "\\ufffd";  // a byte that is not UTF-8 stands as the replacement character
        }
    }
  }
  out += '"';
}

}  // namespace

std::string json_string(const std::string& text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

namespace {

std::string json_number(double v) {
  // JSON has no form for infinities or NaN.
  if (!std::isfinite(v)) return "null";
  // Negative zero compares equal too, so "-0" is not written.
  if (v == 0.0) return "0";
  char buf[40];
  // Gives the shortest text that reads back as the same double, whatever the locale; 40 characters
  // are ample for it.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// source_name() gives an empty text for Absent, which would not do as a key in the summary's
// counts.
const char* source_key(Source s) { return s == Source::Absent ? "absent" : source_name(s); }

void finding_json(std::string& out, const Finding& f) {
  out += "{\"file\":";
  append_json_string(out, f.file);
  out += ",\"object\":";
  append_json_string(out, f.object);
  out += ",\"slot\":";
  append_json_string(out, f.slot);
  out += ",\"message\":";
  append_json_string(out, f.message);
  out += '}';
}

// What is made is handed on in blocks of about this size.
constexpr std::size_t kBlock = std::size_t{1} << 20;

}  // namespace

void write_results_json(const RunResults& results, const std::string& unit_system,
                        const std::function<void(std::string_view)>& write) {
  // Holds pointers into results.findings, which must stay unchanged during the call. Streams that
  // share a name each list the same findings.
  std::map<std::string, std::vector<const Finding*>> by_object;
  std::set<std::string> names;
  for (const auto& s : results.streams) names.insert(s.name);
  std::vector<const Finding*> general;
  for (const auto& f : results.findings) {
    // A finding whose object is no stream of this run goes to the general list, so none is
    // dropped.
    if (!f.object.empty() && names.count(f.object))
      by_object[f.object].push_back(&f);
    else
      general.push_back(&f);
  }
  std::size_t material = 0, energy = 0;
  std::map<Source, std::size_t> counts;
  for (const auto& s : results.streams) {
    (s.energy ? energy : material)++;
    for (const auto& v : s.values) counts[v.source]++;
  }

  std::string out;
  out.reserve(kBlock + 64 * 1024);
  // Asked only after a whole finding or stream, so a block can exceed kBlock. The text passed to
  // write is cleared right after, so write must use or copy it before returning.
  const auto hand_on = [&](bool last) {
    if (last || out.size() >= kBlock) {
      write(out);
      out.clear();
    }
  };
  out += "{\n\"format\":\"stprop results\",\"version\":1,\n\"summary\":{";
  out += "\"report\":" + json_string(results.report);
  out += ",\"project\":" + json_string(results.project);
  out += ",\"simulator\":" + json_string(results.simulator);
  out += ",\"unit_system\":" + json_string(unit_system);
  out += ",\"project_unit_type\":{\"code\":" + std::to_string(results.unit_type) +
         ",\"name\":" + json_string(unit_type_name(results.unit_type)) + "}";
  out += ",\"streams\":{\"material\":" + std::to_string(material) +
         ",\"energy\":" + std::to_string(energy) + "}";
  out += ",\"values\":{";
  // Fixes the order of the counts in the file. A source missing here would be counted but not
  // written; one with no values is written as 0.
  const Source order[] = {Source::Report,   Source::Derived, Source::Kept,  Source::Estimated,
                          Source::Fallback, Source::NoInput, Source::Absent};
  for (std::size_t i = 0; i < std::size(order); ++i) {
    if (i) out += ',';
    out += json_string(source_key(order[i])) + ":" + std::to_string(counts[order[i]]);
  }
  // The total covers the findings listed under streams too: of 5 findings with 2 naming streams,
  // this says 5 while the array after it holds 3.
  out += "},\"findings\":" + std::to_string(results.findings.size()) + "},\n\"findings\":[";
  for (std::size_t i = 0; i < general.size(); ++i) {
    out += i ? ",\n" : "\n";
    finding_json(out, *general[i]);
    hand_on(false);
  }
  out += "],\n\"streams\":[";
  for (std::size_t si = 0; si < results.streams.size(); ++si) {
    const auto& s = results.streams[si];
    out += si ? ",\n" : "\n";
    out += "{\"name\":";
    append_json_string(out, s.name);
    out += ",\"kind\":\"";
    out += s.energy ? "energy" : "material";
    out += "\",\"class\":";
    out += std::to_string(s.class_id);
    out += ",\"quantities\":[";
    for (std::size_t i = 0; i < s.values.size(); ++i) {
      const auto& v = s.values[i];
      if (i) out += ',';
      out += "\n {\"quantity\":";
      append_json_string(out, v.quantity);
      out += ",\"phase\":";
      append_json_string(out, v.phase);
      out += ",\"slot\":";
      append_json_string(out, v.slot);
      out += ",\"value\":";
      out += v.value ? json_number(*v.value) : "null";
      out += ",\"text\":";
      append_json_string(out, v.text);
      out += ",\"units\":";
      // Without a number the units are written empty, even if the result carries some.
      append_json_string(out, v.value ? v.units : Text());
      out += ",\"source\":";
      append_json_string(out, source_key(v.source));
      out += ",\"detail\":";
      append_json_string(out, v.detail);
      out += '}';
    }
    out += "],\"findings\":[";
    auto it = by_object.find(s.name);
    if (it != by_object.end())
      for (std::size_t i = 0; i < it->second.size(); ++i) {
        if (i) out += ',';
        out += "\n ";
        finding_json(out, *it->second[i]);
      }
    out += "]}";
    hand_on(false);
  }
  out += "\n]\n}\n";
  // Hands on what is left, however short.
  hand_on(true);
}

std::string results_json(const RunResults& results, const std::string& unit_system) {
  std::string all;
  write_results_json(results, unit_system, [&](std::string_view text) { all += text; });
  return all;
}

}  // namespace stprop_tool
