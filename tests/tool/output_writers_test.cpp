// The results writers on a hand-built run: unit systems, stream selection,
// the tidy and wide CSV, the results file and the HTML report; and the
// thread they are written on beside the save; a large staged output.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/csv_out.h"
#include "tools/display_units.h"
#include "tools/errors.h"
#include "tools/html_report.h"
#include "tools/output.h"
#include "tools/results_json.h"
#include "tools/side_thread.h"

namespace {
using namespace stprop_tool;

ResultValue number(const char* quantity, const char* phase, double v, const char* units,
                   Source source, const char* detail = "") {
  ResultValue r;
  r.quantity = quantity;
  r.phase = phase;
  r.slot = std::string(phase) + " " + quantity;
  r.value = v;
  r.units = units;
  r.source = source;
  r.detail = detail;
  return r;
}

ResultValue absent(const char* quantity, const char* phase) {
  ResultValue r;
  r.quantity = quantity;
  r.phase = phase;
  return r;
}

StreamResult stream(const std::string& name, double liquid, double vapour, const char* vol_units) {
  StreamResult s;
  s.name = name;
  s.class_id = 705;
  s.values = {
      number("mass flow", "liquid", liquid, "LB/H", Source::Derived),
      number("mass flow", "vapour", vapour, "LB/H", Source::Derived),
      number("mass flow", "solid", 0, "LB/H", Source::Derived),
      number("volumetric flow", "liquid", liquid / 60, vol_units, Source::Derived),
      number("volumetric flow", "vapour", vapour * 2, vol_units, Source::Report),
      number("volumetric flow", "solid", 0, vol_units, Source::NoInput, "no solid density"),
      number("temperature", "", 212, "DEG F", Source::Report),
      number("mass vapour fraction", "", vapour / (liquid + vapour), "", Source::Derived),
      number("heat capacity", "liquid", 1, "BTU/LB/DEG F", Source::Estimated, "by composition"),
      absent("heat capacity", "vapour"),
      number("component", "", liquid * 0.8, "LB/H", Source::Derived, "component import"),
  };
  s.values.back().text = "WATER";
  return s;
}

RunResults fixture() {
  RunResults r;
  r.report = "plant.json";
  r.project = "plant";
  r.simulator = "tamrel";
  r.streams = {stream("FEED", 7000, 3000, "CFH"), stream("S-2, \"wet\"", 500, 0, "GPM"),
               stream("=HYPERLINK", 0, 100, "CFH")};
  StreamResult duty;
  duty.name = "E-101 DUTY";
  duty.energy = true;
  r.streams.push_back(duty);
  r.findings = {{"plant.sim", "FEED", "PRESURE", "not a slot of tamrel streams"},
                {"plant.sim", "", "", "no source type"},
                {"plant.sim", "S-2, \"wet\"", "", "no TOTAL MASS FLOW"}};
  return r;
}

// Splits CSV text into records (RFC 4180 quoting).
std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false, fresh = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"' && fresh) {
      quoted = true;
      fresh = false;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
      fresh = true;
    } else if (c == '\n') {
      rows.back().push_back(field);
      field.clear();
      fresh = true;
      rows.emplace_back();
    } else {
      field += c;
      fresh = false;
    }
  }
  EXPECT_FALSE(quoted) << "unterminated quote";
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

bool is_number(const std::string& s) {
  if (s.empty()) return false;
  char* end = nullptr;
  std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && s.find_first_of(" ,") == std::string::npos;
}

const ResultValue& value_of(const RunResults& r, std::size_t s, const char* quantity,
                            const char* phase) {
  for (const auto& v : r.streams[s].values)
    if (v.quantity == quantity && v.phase == phase) return v;
  throw std::runtime_error("no such value");
}

TEST(UnitSystems, ConvertEveryValueThroughTheUnitsLibrary) {
  struct Case {
    const char* stored;
    double value;
    UnitSystem system;
    const char* units;
    double expected;
  } cases[] = {
      {"LB/H", 1000, UnitSystem::Si, "KG/H", 453.59237},
      {"KG/H", 100, UnitSystem::Us, "LB/H", 220.4622622},
      {"DEG F", 212, UnitSystem::Si, "DEG C", 100},
      {"DEG C", -40, UnitSystem::Us, "DEG F", -40},
      {"PSIA", 14.69594878, UnitSystem::Si, "BAR", 1.01325},
      {"BAR", 1, UnitSystem::Metric, "KGF/CM2", 1.019716213},
      {"BTU/LB/DEG F", 1, UnitSystem::Si, "KJ/KG/DEG C", 4.1868},
      {"BTU/LB/DEG F", 1, UnitSystem::Metric, "KCAL/KG/DEG C", 1},
      {"CPOISE", 0.55, UnitSystem::Si, "MPA-S", 0.55},
      {"BTU/H/FT/DEG F", 1, UnitSystem::Si, "W/M/K", 1.730734666},
      {"DYNES/CM", 72, UnitSystem::Si, "MN/M", 72},
      {"GPM", 1, UnitSystem::Us, "FT3/H", 8.020833333},
      {"CFH", 100, UnitSystem::Si, "M3/H", 2.8316846592},
      {"PCF", 62.42796, UnitSystem::Si, "KG/M3", 1000},
      {"KG/KMOL", 18.015, UnitSystem::Us, "LB/LBMOL", 18.015},
      {"GPM", 3, UnitSystem::AsStored, "GPM", 3},
  };
  for (const auto& c : cases) {
    RunResults r;
    r.streams.resize(1);
    r.streams[0].values = {number("q", "", c.value, c.stored, Source::Report)};
    const RunResults shown = in_units(r, c.system);
    const auto& v = shown.streams[0].values[0];
    EXPECT_EQ(v.units, c.units) << c.stored;
    ASSERT_TRUE(v.value);
    EXPECT_NEAR(*v.value, c.expected, 1e-8 * std::max(1.0, std::abs(c.expected))) << c.stored;
    EXPECT_EQ(v.source, Source::Report);
    // What is stored stays as it was.
    EXPECT_EQ(r.streams[0].values[0].units, c.stored);
    EXPECT_EQ(*r.streams[0].values[0].value, c.value);
  }
}

TEST(UnitSystems, OneUnitsPerQuantityWhateverWasStored) {
  const RunResults shown = in_units(fixture(), UnitSystem::Si);
  // FEED stored CFH, S-2 GPM: both in M3/H now.
  EXPECT_EQ(value_of(shown, 0, "volumetric flow", "vapour").units, "M3/H");
  EXPECT_EQ(value_of(shown, 1, "volumetric flow", "liquid").units, "M3/H");
  EXPECT_NEAR(*value_of(shown, 1, "volumetric flow", "liquid").value,
              500.0 / 60 * 3.785411784e-3 * 60, 1e-9);
  // A fraction has no units and is left as it is; an absent value stays absent.
  EXPECT_EQ(value_of(shown, 0, "mass vapour fraction", "").units, "");
  EXPECT_DOUBLE_EQ(*value_of(shown, 0, "mass vapour fraction", "").value, 0.3);
  EXPECT_FALSE(value_of(shown, 0, "heat capacity", "vapour").value);
  EXPECT_EQ(unit_system_by_name("SI"), std::nullopt);
  EXPECT_EQ(unit_system_by_name("metric"), UnitSystem::Metric);
}

TEST(StreamSelection, GlobSelectsStreamsAndTheirFindings) {
  const RunResults r = fixture();
  const RunResults s = select_streams(r, "S-*");
  ASSERT_EQ(s.streams.size(), 1u);
  EXPECT_EQ(s.streams[0].name, "S-2, \"wet\"");
  // FEED's finding goes with FEED; the file's finding stays.
  ASSERT_EQ(s.findings.size(), 2u);
  EXPECT_EQ(s.findings[0].object, "");
  EXPECT_EQ(s.findings[1].object, "S-2, \"wet\"");
  EXPECT_EQ(select_streams(r, "").streams.size(), r.streams.size());
  EXPECT_TRUE(select_streams(r, "NOTHING*").streams.empty());
}

TEST(TidyCsv, EveryValueCellIsANumberOrEmpty) {
  const std::string text = tidy_csv(in_units(fixture(), UnitSystem::Us));
  const auto rows = parse_csv(text);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"stream", "kind", "quantity", "phase", "component",
                                               "value", "units", "source", "detail"}));
  std::size_t numbers = 0, empty = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 9u) << "row " << i;
    const std::string& v = rows[i][5];
    if (v.empty()) {
      ++empty;
      EXPECT_EQ(rows[i][6], "") << "units without a value, row " << i;
    } else {
      ++numbers;
      EXPECT_TRUE(is_number(v)) << "row " << i << ": " << v;
    }
  }
  EXPECT_EQ(numbers, 30u);
  EXPECT_EQ(empty, 4u);  // the absent values and the energy stream's row
  // A name with a comma and quotes survives; a formula-like name stays text.
  EXPECT_EQ(rows[12][0], "S-2, \"wet\"");
  EXPECT_EQ(rows[23][0], "'=HYPERLINK");
  EXPECT_EQ(rows[1][1], "material");
  // In US units the stored GPM is FT3/H like every other volumetric flow.
  EXPECT_EQ(rows[15][2] + "/" + rows[15][3] + "/" + rows[15][6], "volumetric flow/liquid/FT3/H");
  EXPECT_EQ(rows[9][7] + "/" + rows[9][8], "estimated/by composition");
  EXPECT_EQ(rows[11][2] + "/" + rows[11][4] + "/" + rows[11][5], "component flow/WATER/5600");
  EXPECT_EQ(rows[34][0] + "/" + rows[34][1] + "/" + rows[34][7], "E-101 DUTY/energy/absent");
}

TEST(WideCsv, RowPerQuantityColumnPerStreamWithItsSource) {
  const auto rows = parse_csv(wide_csv(in_units(fixture(), UnitSystem::Si)));
  ASSERT_EQ(rows[0].size(), 3u + 2 * 4);
  EXPECT_EQ(rows[0][3], "FEED");
  EXPECT_EQ(rows[0][4], "FEED source");
  EXPECT_EQ(rows[0][5], "S-2, \"wet\"");
  for (std::size_t r = 1; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), rows[0].size()) << "row " << r;
    for (std::size_t c = 3; c < rows[r].size(); c += 2)
      EXPECT_TRUE(rows[r][c].empty() || is_number(rows[r][c])) << rows[r][c];
  }
  // volumetric flow rows: one per phase, all in M3/H.
  EXPECT_EQ(rows[4][0] + "|" + rows[4][1] + "|" + rows[4][2], "volumetric flow|liquid|M3/H");
  EXPECT_EQ(rows[4][10], "");  // the energy stream has none
  EXPECT_EQ(rows.size(), 1u + 11);
  EXPECT_EQ(rows[11][0], "component 1 flow");
  EXPECT_EQ(rows[11][4], "WATER (derived)");
  EXPECT_NEAR(std::stod(rows[11][3]), 5600 * 0.45359237, 1e-6);
  // As stored, CFH and GPM cannot share a row.
  const auto stored = parse_csv(wide_csv(fixture()));
  std::size_t liquid_vol_rows = 0;
  for (const auto& row : stored)
    if (row[0] == "volumetric flow" && row[1] == "liquid") ++liquid_vol_rows;
  EXPECT_EQ(liquid_vol_rows, 2u);
}

TEST(ResultsJson, StreamsQuantitiesFindingsAndSummary) {
  RunResults r = in_units(fixture(), UnitSystem::Si);
  r.streams[0].name = "tab\there \"q\" \\";
  r.findings[0].object = r.streams[0].name;
  const auto doc = nlohmann::json::parse(results_json(r, "si"));
  EXPECT_EQ(doc["summary"]["unit_system"], "si");
  EXPECT_EQ(doc["summary"]["project_unit_type"]["name"], "us");
  EXPECT_EQ(doc["summary"]["streams"]["material"], 3);
  EXPECT_EQ(doc["summary"]["streams"]["energy"], 1);
  EXPECT_EQ(doc["summary"]["values"]["estimated"], 3);
  EXPECT_EQ(doc["summary"]["values"]["absent"], 3);
  EXPECT_EQ(doc["summary"]["findings"], 3);
  ASSERT_EQ(doc["findings"].size(), 1u);  // only the file's own
  const auto& feed = doc["streams"][0];
  EXPECT_EQ(feed["name"], r.streams[0].name);
  ASSERT_EQ(feed["findings"].size(), 1u);
  EXPECT_EQ(feed["findings"][0]["slot"], "PRESURE");
  EXPECT_EQ(feed["quantities"][0]["units"], "KG/H");
  EXPECT_NEAR(feed["quantities"][0]["value"].get<double>(), 7000 * 0.45359237, 1e-9);
  EXPECT_TRUE(feed["quantities"][9]["value"].is_null());
  EXPECT_EQ(feed["quantities"][9]["source"], "absent");
  EXPECT_EQ(feed["quantities"][5]["source"], "no input");
  EXPECT_EQ(feed["quantities"][10]["text"], "WATER");
  EXPECT_EQ(doc["streams"][1]["findings"].size(), 1u);
  EXPECT_EQ(doc["streams"][3]["kind"], "energy");
  // UTF-8 is kept; a byte that is not UTF-8, or a surrogate, is replaced.
  EXPECT_EQ(json_string("caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x94\xA5 \xFF\xED\xA0\x80 \xC3"),
            "\"caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x94\xA5 \\ufffd\\ufffd\\ufffd\\ufffd \\ufffd\"");
  r.streams[1].name = "S\xE9parateur";  // Latin-1
  EXPECT_EQ(nlohmann::json::parse(results_json(r, "si"))["streams"][1]["name"], "S\uFFFDparateur");
}

// Counts the marks of the plot whose svg element has id.
std::size_t marks_in(const std::string& html, const std::string& id) {
  const auto begin = html.find("<svg id=\"" + id + "\"");
  if (begin == std::string::npos) return 0;
  const auto end = html.find("</svg>", begin);
  std::size_t n = 0;
  for (auto p = html.find("<g class=\"mark\"", begin); p < end;
       p = html.find("<g class=\"mark\"", p + 1))
    ++n;
  return n;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// A large run's CSV and results file are handed on in blocks as they are
// made: every block arrives once, in order, and the last one too.
TEST(StreamedWriters, LargeRunArrivesWholeInBlocks) {
  RunResults big = fixture();
  for (int i = 0; i < 8000; ++i)
    big.streams.push_back(stream("S" + std::to_string(i), 100 + i, i % 7, "CFH"));
  big.streams.push_back(stream("LAST", 1, 1, "CFH"));
  for (const bool json : {true, false}) {
    std::string all;
    std::size_t blocks = 0;
    const auto take = [&](std::string_view block) {
      EXPECT_FALSE(block.empty());
      all += block;
      ++blocks;
    };
    if (json)
      write_results_json(big, "us", take);
    else
      write_tidy_csv(big, take);
    EXPECT_GT(blocks, 2u) << json;
    if (json) {
      const auto doc = nlohmann::json::parse(all);
      ASSERT_EQ(doc["streams"].size(), big.streams.size());
      EXPECT_EQ(doc["streams"].back()["name"], "LAST");
      EXPECT_EQ(doc["streams"].back()["quantities"].size(), 11u);
    } else {
      // A header, a line per value (an energy stream's one), the last one whole.
      std::size_t values = 0;
      for (const auto& st : big.streams) values += std::max<std::size_t>(1, st.values.size());
      EXPECT_EQ(count(all, "\n"), 1 + values);
      EXPECT_EQ(all.substr(all.rfind("\nLAST,") + 1, 5), "LAST,");
      EXPECT_EQ(all.back(), '\n');
    }
  }
}

TEST(HtmlReport, SelfContainedWithAMarkPerStreamInEveryPlot) {
  const RunResults r = in_units(fixture(), UnitSystem::Si);
  const std::string html = html_report(r, r, {"si", "", 500});
  EXPECT_EQ(marks_in(html, "mass-split"), 3u);  // the material streams
  EXPECT_EQ(marks_in(html, "volume-flows"), 3u);
  EXPECT_EQ(marks_in(html, "source-map"), 4u);  // every stream of the table
  EXPECT_EQ(count(html, "<tr data-stream="), 4u);
  // Nothing is fetched: no link, no external source, no URL but the SVG namespace.
  EXPECT_EQ(count(html, "src="), 0u);
  EXPECT_EQ(count(html, "href="), 0u);
  EXPECT_EQ(count(html, "://"), count(html, "xmlns=\"http://www.w3.org/2000/svg\""));
  // Names are escaped wherever they appear.
  EXPECT_EQ(count(html, "\"wet\""), 0u);
  EXPECT_NE(html.find("S-2, &quot;wet&quot;"), std::string::npos);
  // Values are coloured by source, the legend names every source.
  EXPECT_NE(html.find("<td class=\"s-estimated\" title=\"estimated: by composition"),
            std::string::npos);
  for (const char* s : {"report", "derived", "kept", "estimated", "fallback", "no input"})
    EXPECT_NE(html.find(std::string(s) + ": "), std::string::npos) << s;
  EXPECT_NE(html.find("not a slot of tamrel streams"), std::string::npos);
}

TEST(HtmlReport, ManyStreamsGiveDensePlotsAndTheSelectedTable) {
  RunResults big;
  big.project = "big";
  for (int i = 0; i < 1200; ++i)
    big.streams.push_back(stream("S" + std::to_string(i), 100 + i, i % 7, "CFH"));
  const std::string all = html_report(big, big, {"us", "", 500});
  EXPECT_EQ(count(all, "<tr data-stream="), 0u);
  EXPECT_NE(all.find("id=\"no-table\""), std::string::npos);
  EXPECT_EQ(marks_in(all, "mass-split"), 0u);
  // One line per stream and phase with a flow, in one path per phase.
  EXPECT_EQ(count(all, "<path class=\"dense\""), 2u + 2 + 0);
  std::size_t lines = 0;  // a move per line, in the mass split's paths
  const std::string mass = all.substr(all.find("id=\"mass-split\""));
  for (auto p = mass.find(" d=\""); p < mass.find("</svg>"); p = mass.find(" d=\"", p + 1))
    lines += count(mass.substr(p, mass.find('"', p + 4) - p), "M");
  EXPECT_EQ(lines, 1200u + (1200 - 172));  // every liquid; the vapours of i % 7 != 0
  // Findings beyond the limit are counted per slot, not listed.
  RunResults noisy = big;
  for (int i = 0; i < 30; ++i)
    noisy.findings.push_back({"big.sim", "S" + std::to_string(i), i % 3 ? "PRESSURE" : "", "bad"});
  const std::string capped = html_report(noisy, noisy, {"us", "", 500, 20});
  EXPECT_EQ(count(capped, "<li>"), 20u);
  EXPECT_NE(capped.find("<td>PRESSURE</td><td>20</td>"), std::string::npos);
  EXPECT_NE(capped.find("<td>(the object)</td><td>10</td>"), std::string::npos);
  EXPECT_NE(capped.find("The first 20 of 30 findings"), std::string::npos);
  EXPECT_EQ(count(html_report(noisy, noisy, {"us", "", 500, 30}), "<li>"), 30u);
  const RunResults some = select_streams(big, "S11?");
  const std::string selected = html_report(big, some, {"us", "S11?", 500});
  EXPECT_EQ(count(selected, "<tr data-stream="), 10u);
  // The page grows with the streams, not with their square.
  RunResults bigger = big;
  for (int i = 1200; i < 2400; ++i)
    bigger.streams.push_back(stream("S" + std::to_string(i), 100 + i, i % 7, "CFH"));
  const double growth =
      static_cast<double>(html_report(bigger, bigger, {"us", "", 500}).size()) / all.size();
  EXPECT_LT(growth, 2.2);
  EXPECT_GT(growth, 1.5);
}

// The two pieces run at the same time: each waits for the other to have
// started, which work done one after the other never sees.
TEST(RunBeside, BothRunAtOnceAndHaveFinishedOnReturn) {
  std::promise<void> side_started, here_started;
  auto side_seen = side_started.get_future();
  auto here_seen = here_started.get_future();
  bool side_saw_here = false, here_saw_side = false, side_done = false;
  run_beside(
      [&] {
        side_started.set_value();
        side_saw_here = here_seen.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        side_done = true;
      },
      [&] {
        here_started.set_value();
        here_saw_side = side_seen.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
      });
  EXPECT_TRUE(side_saw_here);
  EXPECT_TRUE(here_saw_side);
  EXPECT_TRUE(side_done) << "returned before the side's work had finished";
}

// An exception of either piece reaches the caller once both have finished;
// of two, the side's.
TEST(RunBeside, AnExceptionReachesTheCallerAfterBothFinished) {
  struct Case {
    bool side_throws, here_throws;
    const char* expected;  // the message caught, "" for none
  };
  const Case cases[] = {
      {true, false, "side"}, {false, true, "here"}, {true, true, "side"}, {false, false, ""}};
  for (const Case& c : cases) {
    bool side_done = false, here_done = false;
    std::string caught;
    try {
      run_beside(
          [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            side_done = true;
            if (c.side_throws) throw std::runtime_error("side");
          },
          [&] {
            here_done = true;
            if (c.here_throws) throw std::runtime_error("here");
          });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    EXPECT_EQ(caught, c.expected) << c.side_throws << c.here_throws;
    EXPECT_TRUE(side_done && here_done) << c.side_throws << c.here_throws;
  }
}

// The queue between the road's thread and the results' thread: it holds
// at most its capacity (a push waits for a pop), hands every item over in
// order, and an abort frees a producer that waits.
TEST(BoundedQueue, BoundedInOrderAndAbortFreesAWaitingProducer) {
  BoundedQueue<int> queue(2);
  ASSERT_TRUE(queue.push(1));
  ASSERT_TRUE(queue.push(2));
  std::promise<bool> third;
  auto third_done = third.get_future();
  std::thread producer([&] { third.set_value(queue.push(3)); });
  EXPECT_EQ(third_done.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
      << "a push into a full queue did not wait";
  int item = 0;
  ASSERT_TRUE(queue.pop(item));
  EXPECT_EQ(item, 1);
  ASSERT_EQ(third_done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(third_done.get());
  producer.join();
  queue.close();
  std::vector<int> rest;
  while (queue.pop(item)) rest.push_back(item);
  EXPECT_EQ(rest, (std::vector<int>{2, 3})) << "a closed queue hands over what it holds";

  BoundedQueue<int> full(1);
  ASSERT_TRUE(full.push(1));
  std::promise<bool> blocked;
  auto blocked_done = blocked.get_future();
  std::thread waiting([&] { blocked.set_value(full.push(2)); });
  EXPECT_EQ(blocked_done.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  full.abort();
  ASSERT_EQ(blocked_done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_FALSE(blocked_done.get()) << "a push after an abort is dropped";
  waiting.join();
  EXPECT_FALSE(full.pop(item)) << "an aborted queue hands over nothing";
}

// A staged output much larger than the steps at which the disk is asked to
// start writing arrives whole, in order; a write that fails after those
// requests began is still a fault of the commit, which leaves the earlier
// file as it was and no staged file.
TEST(StagedOutput, LargeOutputWholeAndALateWriteFaultLosesNothing) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() /
                       ("stprop-staged-" + std::to_string(static_cast<long>(::getpid())));
  fs::create_directories(dir);
  const fs::path target = dir / "out.txt";
  const auto piece = [](std::size_t i) {
    std::string text = "piece " + std::to_string(i) + " ";
    text.resize(256 * 1024 - 1, static_cast<char>('a' + i % 26));
    return text + "\n";
  };
  constexpr std::size_t kPieces = 200;  // 50 MiB
  {
    OutputSet outputs;
    Output& out = outputs.add(target.string());
    for (std::size_t i = 0; i < kPieces; ++i) out.write(piece(i));
    outputs.commit();
  }
  {
    std::ifstream in(target, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string expected;
    for (std::size_t i = 0; i < kPieces; ++i) expected += piece(i);
    EXPECT_TRUE(text.str() == expected) << "sizes " << text.str().size() << ", " << expected.size();
  }

  // The file size limit stops the writes at 24 MiB, past the first request.
  struct rlimit old = {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit low = old;
  low.rlim_cur = rlim_t{24} << 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
  std::string what;
  {
    OutputSet outputs;
    Output& out = outputs.add(target.string());
    for (std::size_t i = 0; i < kPieces; ++i) out.write(piece(kPieces - i));
    try {
      outputs.commit();
    } catch (const JobError& e) {
      what = e.what();
    }
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_NE(what.find("out.txt"), std::string::npos) << what;
  EXPECT_EQ(fs::file_size(target), kPieces * 256 * 1024);
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "out.txt");
  }
  EXPECT_EQ(files, 1u);
  fs::remove_all(dir);
}

}  // namespace
