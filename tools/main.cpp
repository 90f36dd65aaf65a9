// stprop: the host tool. It plays the host on a simulator report: loads
// the report into the stand-in host's store, initialises the module on the
// report's project and runs the exports a host runs, then writes the
// completed report.
//
// Exit codes: 0 success, 1 the job failed, 2 bad usage or bad input.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>

#include <CLI/CLI.hpp>

#include "host/qnobject.h"
#include "hostlib/qnstore.h"
#include "include/stprop.h"
#include "tools/call.h"
#include "tools/check.h"
#include "tools/import_table.h"
#include "tools/output.h"
#include "tools/provenance.h"
#include "tools/report.h"
#include "tools/result_outputs.h"
#include "tools/results_json.h"
#include "tools/road.h"
#include "tools/side_thread.h"
#include "tools/slots.h"
#include "tools/table.h"
#include "tools/table_names.h"

namespace stprop_tool {
namespace {

struct CompleteOptions {
  std::string report;
  std::string output;
  bool in_place = false;
  std::string csv;
  std::string simulator;
  std::string stream_check = "vokel";
  bool quiet = false;
  bool no_table = false;
  bool no_run = false;
  ResultOutputOptions results;
  bool strict = false;
  bool no_estimates = false;
  bool check_only = false;  // print the findings alone; write nothing
};

// Shows done/total, rate and time left on stderr, at most a few times a
// second.
class Progress {
 public:
  Progress(std::size_t total, bool on) : total_(total), on_(on) {}
  void step(std::size_t done) {
    if (!on_) return;
    auto now = std::chrono::steady_clock::now();
    if (done != total_ && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    double rate = seconds > 0 ? done / seconds : 0.0;
    double left = rate > 0 ? (total_ - done) / rate : 0.0;
    std::fprintf(stderr, "\r%zu/%zu streams, %.0f/s, %.0f s left   ", done, total_, rate, left);
    if (done == total_) std::fprintf(stderr, "\n");
  }

 private:
  std::size_t total_;
  bool on_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_{};
};

std::vector<qnhost::ObjectRef> sim_case_objects(const qnhost::ProjectInfo& project) {
  std::vector<qnhost::ObjectRef> out;
  for (const auto& ref : qnhost::objects(project.sim_case_file))
    if (ref.class_id == 705 || ref.class_id == 805 || ref.class_id == 905) out.push_back(ref);
  return out;
}

int source_of_report(const qnhost::ProjectInfo& project) {
  std::unique_ptr<CqnGenericObject> options(new CqnGenericObject(
      project.user_instance, project.file.c_str(), "QUARNEL sizer options", 0, nullptr, 0));
  return get_simulator_type_api(options.get(), project.file.c_str());
}

const SimulatorKind& choose_kind(const std::string& report, int source,
                                 const std::string& simulator, const std::string& check) {
  if (!simulator.empty()) {
    const SimulatorKind* kind = kind_by_name(simulator);
    if (!kind || kind->stream_check == nullptr)
      throw InputError("--simulator " + simulator + ": not a simulator kind with a stream check");
    return *kind;
  }
  if (source == SIM_SOURCE_VOKEL) return *kind_by_name(check == "vokex" ? "vokex" : "vokel");
  const SimulatorKind* kind = kind_by_source(source);
  if (!kind)
    throw InputError(report + ": object \"QUARNEL sizer options\", slot \"source type\": " +
                     (source == SIM_SOURCE_ORLENT
                          ? std::string("the source is Orlent Simulation, which the module does "
                                        "not complete")
                          : std::string("no simulator recognised")) +
                     " (code " + std::to_string(source) +
                     "); name the simulator with --simulator KIND");
  return *kind;
}

// A long list of findings would bury the table: complete shows the first
// ones and check lists them all.
constexpr std::size_t kFindingsShown = 50;

// Why the property library has no data, where it looked and how to point
// it at the data.
std::string missing_data_text(const qnhost::PropertyDataStatus& data) {
  std::string text = "the property library has no data (" + data.problem + "); looked for";
  for (std::size_t i = 0; i < data.searched.size(); ++i)
    text += (i == 0 ? " " : ", ") + data.searched[i];
  if (data.searched.empty()) text += " nothing: no data directory is configured";
  return text + "; set STPROP_DATA_DIR to the directory that holds qnprop.json";
}

int run_complete(const CompleteOptions& o) {
  if (o.no_run && (!o.csv.empty() || !o.results.json.empty() || !o.results.html.empty()))
    throw InputError(
        "--no-run: the module does not run, so there are no results for --csv, --json or --html");
  if (o.in_place && !o.output.empty())
    throw InputError("-o " + o.output + " and --in-place: give one of them");
  if (o.in_place && o.report == "-")
    throw InputError("--in-place needs a report file, not standard input");
  // Every output is checked against the report, and staged, before the
  // report is read.
  OutputSet outputs;
  outputs.input(o.report);
  Output* report_out = nullptr;
  if (o.in_place) report_out = &outputs.add(o.report, true);
  if (!o.output.empty()) report_out = &outputs.add(o.output);
  Output* csv_out = o.csv.empty() ? nullptr : &outputs.add(o.csv);
  Output* json_out = o.results.json.empty() ? nullptr : &outputs.add(o.results.json);
  Output* html_out = o.results.html.empty() ? nullptr : &outputs.add(o.results.html);
  // With an output on standard output, what is said goes to standard error.
  bool stdout_taken = false;
  for (const Output* out : {report_out, csv_out, json_out, html_out})
    stdout_taken = stdout_taken || (out && out->to_stdout());
  std::ostream& say = stdout_taken ? std::cerr : std::cout;
  // The property library's data are read while the report loads; the
  // module's start takes them.
  std::optional<qnhost::PropertyDataReadAhead> data_ahead;
  if (!o.no_run) data_ahead.emplace();
  qnhost::ProjectInfo project = load_report(o.report, false);
  if (auto unit_type = project_unit_type(o.results)) qnhost::set_unit_type(*unit_type);
  qnhost::set_message_sink(nullptr);
  auto objects = sim_case_objects(project);
  std::vector<Finding> findings;
  std::size_t findings_not_made = 0;  // counted, but not made: none is shown or written
  std::ostream& findings_out = o.check_only ? std::cout : std::cerr;
  std::string kind_name = "(not run)";
  // The rows of every stream are kept only for the outputs that show them;
  // when only the terminal table would, until it is too long to print.
  const bool rows_for_files = !o.csv.empty() || !o.results.json.empty() || !o.results.html.empty();
  bool keep_rows = rows_for_files || (!o.quiet && !o.no_table);
  RunResults results;
  results.report = o.report;
  results.project = project.name;
  std::size_t material = 0;
  std::vector<std::string> energy;
  std::vector<std::pair<std::string, std::string>> messages;  // stream, what the module printed
  if (o.no_run) {
    findings = input_findings(input_name(o.report), project, "");
  } else {
    if (!st_prop_Initialize_api_init(static_cast<std::uint32_t>(project.user_instance),
                                     project.file.c_str(), project.name.c_str())) {
      st_prop_terminate_init();
      throw JobError(input_name(o.report) + ": the module could not open project " + project.name +
                     " and its simulator case \"proc\"");
    }
    const qnhost::PropertyDataStatus data = qnhost::property_data_status();
    if (!data.loaded) {
      if (o.check_only) {
        findings.push_back({input_name(o.report), "", "", missing_data_text(data)});
      } else if (!o.no_estimates) {
        st_prop_terminate_init();
        throw JobError(missing_data_text(data) +
                       "; or give --no-estimates to complete with fixed fallbacks");
      }
    }
    int source = source_of_report(project);
    const SimulatorKind* kind = nullptr;
    std::string kind_error;
    try {
      kind = &choose_kind(o.report, source, o.simulator, o.stream_check);
    } catch (const InputError& e) {
      kind_error = e.what();
    }
    // Which required inputs each simulator-case object holds, as the checks
    // find them: a road without rows to keep then need not read its object.
    std::vector<std::uint32_t> held_inputs;
    auto input =
        input_findings(input_name(o.report), project, kind ? kind->name : "", &held_inputs);
    findings.insert(findings.end(), input.begin(), input.end());
    if (!kind) {
      st_prop_terminate_init();
      if (o.check_only) {
        print_findings(findings_out, findings);
        return 1;
      }
      if (!findings.empty()) print_findings(findings_out, findings, kFindingsShown);
      throw InputError(kind_error);
    }
    kind_name = kind->name;
    // Each stream's results and findings are made right after its road,
    // from what the road recorded of it; nothing of a stream's road is kept
    // past its own.
    // Without rows to keep, a result is only its fallbacks: the record
    // keeps no values from before the roads.
    StreamRecord record(kind_name,
                        keep_rows ? StreamRecord::Rows::All : StreamRecord::Rows::Fallbacks);
    // Only the first findings are shown unless all are printed or written.
    const bool all_findings = o.check_only || !o.results.json.empty() || !o.results.html.empty();
    RunFindings run(input_name(o.report), kind_name,
                    all_findings ? static_cast<std::size_t>(-1) : kFindingsShown);
    std::unique_ptr<CqnSimCase> sim_case(new CqnSimCase(
        project.user_instance, "proc", project.file.c_str(), project.name.c_str(), 0, 4));
    // The roads share one handle on the project (a road that reads a flow
    // from a project stream opens the stream in it).
    std::unique_ptr<CqnProject> project_handle(new CqnProject(
        project.user_instance, project.file.c_str(), project.name.c_str(), 0, nullptr, nullptr, 0));
    const RoadProject road_project{project.file, project_handle.get()};
    Progress progress(objects.size(), !o.quiet && objects.size() > 1000 && isatty(2));
    if (keep_rows) results.streams.reserve(objects.size());
    std::size_t done = 0;
    // The road of one stream, and what the road's thread keeps of it.
    const auto road = [&](const qnhost::ObjectRef& ref) {
      std::unique_ptr<CqnSimCaseObject> object(
          new CqnSimCaseObject(ref.name.c_str(), ref.class_id, sim_case.get(), 0));
      StreamOutcome outcome = run_road(*kind, *object, &record, &road_project);
      object.reset();
      if (outcome.energy)
        energy.push_back(outcome.name);
      else
        ++material;
      for (auto& m : outcome.messages) messages.emplace_back(outcome.name, std::move(m));
      outcome.messages.clear();
      return outcome;
    };
    if (rows_for_files) {
      // Every row of every stream is kept for a file: each stream's result
      // and findings are made on a thread of their own from a copy of what
      // they read, while the next roads run here. The copies go over in
      // batches, a few hundred streams at most in flight.
      constexpr std::size_t kBatch = 32;
      using Batch = std::vector<StreamCopy>;
      BoundedQueue<Batch> copies(8);
      run_beside(
          [&] {
            try {
              Batch batch;
              while (copies.pop(batch))
                for (const StreamCopy& copy : batch) {
                  StreamResult stream = record.result(copy);
                  run.add(copy, stream);
                  results.streams.push_back(std::move(stream));
                }
            } catch (...) {
              copies.abort();
              throw;
            }
          },
          [&] {
            struct Close {
              BoundedQueue<Batch>& queue;
              ~Close() { queue.close(); }
            } close{copies};
            Batch batch;
            batch.reserve(kBatch);
            for (const auto& ref : objects) {
              batch.push_back(record.copy(road(ref)));
              if (batch.size() == kBatch || done + 1 == objects.size()) {
                if (!copies.push(std::move(batch))) return;  // the results' thread failed
                batch = Batch();
                batch.reserve(kBatch);
              }
              progress.step(++done);
            }
          });
    } else {
      const bool held_known = held_inputs.size() == objects.size();
      for (std::size_t k = 0; k < objects.size(); ++k) {
        if (held_known) record.held_inputs(held_inputs[k]);
        StreamOutcome outcome = road(objects[k]);
        // Once no more fallback findings are made, they are only counted.
        StreamResult stream =
            record.result(outcome, keep_rows               ? StreamRecord::Rows::All
                                   : run.makes_fallbacks() ? StreamRecord::Rows::Fallbacks
                                                           : StreamRecord::Rows::FallbacksCounted);
        run.add(outcome, record, stream);
        if (keep_rows) results.streams.push_back(std::move(stream));
        if (keep_rows && !print_whole_table(o.results, material)) {
          keep_rows = false;
          results.streams = {};
        }
        progress.step(++done);
      }
    }
    project_handle.reset();
    sim_case.reset();
    st_prop_terminate_init();
    auto run_found = run.take();
    findings.insert(findings.end(), std::make_move_iterator(run_found.begin()),
                    std::make_move_iterator(run_found.end()));
    findings_not_made = run.not_made();
  }
  results.simulator = kind_name;
  results.unit_type = qnhost::unit_type();
  if (o.check_only) {
    print_findings(findings_out, findings);
    return findings.empty() ? 0 : 1;
  }
  const std::size_t findings_total = findings.size() + findings_not_made;
  if (findings_total > 0) print_findings(findings_out, findings, kFindingsShown, findings_total);
  if (o.strict && findings_total > 0) {
    std::cerr << "stprop: --strict: " << findings_total
              << (findings_total == 1 ? " finding" : " findings") << "; nothing written\n";
    return 2;
  }
  results.findings = std::move(findings);

  // Every output goes to its staged file and all are put in place together
  // (or none); the results file and the report are made as they are written.
  const ResultTexts texts = render_results(std::move(results), o.results);
  const bool whole_table = print_whole_table(o.results, material);
  const bool print_table_now = !o.quiet && !o.no_table && material > 0 && whole_table;
  StreamTable table;
  if (print_table_now) table = build_table(texts.selected());
  // The result files are made from the results alone, the report from the
  // store alone: with both to write, the result files are written on a
  // thread of their own while the store is saved here.
  const auto write_result_files = [&] {
    if (csv_out) write_csv(texts, o.results, [&](std::string_view text) { csv_out->write(text); });
    if (json_out)
      write_results_json(texts.shown, texts.unit_system,
                         [&](std::string_view text) { json_out->write(text); });
    if (html_out) html_out->write(html_text(texts, o.results));
  };
  if (report_out && (csv_out || json_out || html_out)) {
    run_beside(write_result_files, [&] { write_report(*report_out); });
  } else {
    write_result_files();
    if (report_out) write_report(*report_out);
  }
  outputs.commit();

  if (!o.quiet) {
    say << "Project " << project.name << " (" << project.file << "), simulator " << kind_name
        << ": " << material << " material stream(s) completed";
    if (!energy.empty()) say << ", " << energy.size() << " energy stream(s)";
    say << "\n";
    // A large report names only its first energy streams.
    const std::size_t named =
        whole_table ? energy.size() : std::min<std::size_t>(energy.size(), 20);
    if (!energy.empty()) {
      say << "Energy streams:";
      for (std::size_t i = 0; i < named; ++i) say << " " << energy[i];
      if (named < energy.size()) say << " ... (" << energy.size() << " in all)";
      say << "\n";
    }
    say << units_line(o.results, texts.shown) << "\n";
    if (!whole_table && !o.no_table)
      say << "\nThe table of " << material << " material streams is not printed (more than "
          << kTerminalTableLimit << "); --table prints it, --streams PATTERN prints some.\n";
    if (print_table_now) {
      say << "\n";
      print_table(say, table);
      say << "\n";
      print_legend(say);
    }
    for (std::size_t i = 0; i < messages.size(); ++i) {
      if (i == 0) say << "\nMessages from the module:\n";
      say << "  " << messages[i].first << ": " << messages[i].second << "\n";
    }
    if (report_out && !report_out->to_stdout())
      say << "\nCompleted report written to " << report_out->name() << "\n";
  }
  return 0;
}

int run_identify(const std::string& report) {
  qnhost::ProjectInfo project = load_report(report);
  int source = source_of_report(project);
  const SimulatorKind* kind = kind_by_source(source);
  std::cout << report << ": SimulatorSource " << source << " ("
            << (kind                          ? kind->name
                : source == SIM_SOURCE_ORLENT ? "Orlent Simulation, not served"
                                              : "no simulator recognised")
            << ")\n";
  return 0;
}

// Where a flow query's answer came from, by the slots it read: the one
// slot of the report it was read from, the slots it was derived from, or
// none of them there.
std::string query_source(const std::vector<std::string>& trace, const qnhost::ObjectRef& object,
                         const qnhost::ObjectRef& stream) {
  std::vector<std::string> read, present;
  for (const std::string& entry : trace) {
    const bool is_read = entry.rfind("ob_get", 0) == 0 || entry.rfind("GetValue", 0) == 0 ||
                         entry.rfind("GetSlotValueInUnits", 0) == 0;
    const auto open = entry.find('"');
    const auto close = open == std::string::npos ? open : entry.find('"', open + 1);
    if (!is_read || close == std::string::npos) continue;
    const std::string slot = entry.substr(open + 1, close - open - 1);
    if (std::find(read.begin(), read.end(), slot) != read.end()) continue;
    read.push_back(slot);
    if (qnhost::get_slot(object, slot) || qnhost::get_slot(stream, slot)) present.push_back(slot);
  }
  auto list = [](const std::vector<std::string>& slots, const char* last) {
    std::string out;
    for (std::size_t i = 0; i < slots.size(); ++i)
      out += (i == 0 ? "" : i + 1 == slots.size() ? last : ", ") + slots[i];
    return out;
  };
  if (read.empty()) return "no slot read";
  if (present.empty()) return "no input: no " + list(read, " or ");
  if (present.size() == 1) return "from " + present.front();
  return "derived from " + list(present, " and ");
}

int run_query(const std::string& report, const std::string& stream_name,
              const std::string& mass_units, const std::string& vol_units,
              const std::string& simulator) {
  check_units_fit("--units", mass_units, "LB/H", "a mass flow");
  check_units_fit("--vol-units", vol_units, "CFH", "a volumetric flow");
  qnhost::ProjectInfo project = load_report(report);
  int code = 0;
  std::string kind_name;
  if (simulator == "fenwik") {
    code = FLOW_QUERY_FENWIK;
    kind_name = "fenwik";
  } else {
    const SimulatorKind* kind =
        simulator.empty() ? kind_by_source(source_of_report(project)) : kind_by_name(simulator);
    if (!kind || kind->flow_query_code == 0)
      throw InputError(report + ": " +
                       (kind
                            ? std::string("the ") + kind->name + " simulator has no flow-query code"
                            : std::string("no simulator with a flow-query code")) +
                       "; use --simulator tamrel|vokel|quesna|fenwik");
    code = kind->flow_query_code;
    kind_name = kind->name;
  }
  qnhost::ObjectRef target;
  for (const auto& ref : sim_case_objects(project))
    if (ref.name == stream_name) target = ref;
  if (target.name.empty())
    throw InputError(report + ": file " + project.sim_case_file + ": no simulator-case object \"" +
                     stream_name + "\"");
  void* a = nullptr;
  void* b = nullptr;
  qnhost::object_handles(target, &a, &b);
  struct Query {
    const char* label;
    double (*fn)(int, void*, void*, const char*);
    bool volumetric;
  };
  const Query queries[] = {
      {"gas mass flow", st_prop_get_gas_mfr, false},
      {"liquid mass flow", st_prop_get_liq_mfr, false},
      {"solid mass flow", st_prop_get_solid_mfr, false},
      {"gas volumetric flow", st_prop_get_gas_vfr, true},
      {"liquid volumetric flow", st_prop_get_liq_vfr, true},
      {"solid volumetric flow", st_prop_get_solid_vfr, true},
  };
  const qnhost::ObjectRef paired{project.file, paired_stream_class(target.class_id), target.name};
  std::cout << stream_name << " (" << kind_name << ", flow-query code " << code << ")\n";
  for (const auto& q : queries) {
    const std::string& units = q.volumetric ? vol_units : mass_units;
    qnhost::clear_trace();
    qnhost::set_trace(true);
    const double answer = q.fn(code, a, b, units.c_str());
    qnhost::set_trace(false);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", answer);
    std::cout << "  " << q.label << ": " << buf << " " << units << " ("
              << query_source(qnhost::trace(), target, paired) << ")\n";
  }
  qnhost::clear_trace();
  return 0;
}

struct ImportCommand {
  std::string table, source, output, project, layout = "auto", map, components;
};

int run_import(const ImportCommand& c) {
  ImportOptions options;
  options.source = c.source;
  options.project_name = c.project;
  if (options.project_name.empty() && c.output == "-")
    throw InputError(
        "-o -: name the project with --project when the report goes to standard output");
  if (options.project_name.empty()) {
    auto slash = c.output.find_last_of('/');
    options.project_name = c.output.substr(slash == std::string::npos ? 0 : slash + 1);
    auto dot = options.project_name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) options.project_name.resize(dot);
  }
  options.layout = c.layout == "slots"     ? TableLayout::Slots
                   : c.layout == "streams" ? TableLayout::Streams
                   : c.layout == "tidy"    ? TableLayout::Tidy
                                           : TableLayout::Auto;
  OutputSet outputs;
  outputs.input(c.table);
  if (!c.map.empty()) outputs.input(c.map);
  if (!c.components.empty()) outputs.input(c.components);
  Output& out = outputs.add(c.output);
  if (!c.map.empty()) {
    options.map_file = input_name(c.map);
    options.map_text = read_file(c.map);
  }
  if (!c.components.empty()) {
    options.components_file = input_name(c.components);
    options.components_text = read_file(c.components);
  }
  const ImportSummary summary = import_table(read_file(c.table), input_name(c.table), options);
  write_report(out);
  outputs.commit();
  std::ostream& say = out.to_stdout() ? std::cerr : std::cout;
  say << input_name(c.table) << ": " << summary.material.size() << " material stream(s)";
  if (!summary.energy.empty()) say << ", " << summary.energy.size() << " energy stream(s)";
  say << " read as a row per "
      << (summary.layout == "slots"  ? "slot"
          : summary.layout == "tidy" ? "stream and quantity"
                                     : "stream")
      << "; simulator " << summary.kind << " (source type \"" << summary.source_type << "\")\n";
  if (!summary.notes.empty()) {
    say << "Notes:\n";
    for (const auto& n : summary.notes) say << "  " << n << "\n";
  }
  say << "Report for project " << options.project_name << " written to "
      << (out.to_stdout() ? std::string("standard output") : c.output) << "\n";
  return 0;
}

// Standard output is checked once more at the end: a write that failed,
// or a failed flush or close, is a failed command.
int finish_stdout(int code) {
  errno = 0;
  std::cout.flush();
  const bool ok = std::cout.good() && std::fflush(stdout) == 0 && !std::ferror(stdout);
  const int error = errno;
  if (std::fclose(stdout) != 0 || !ok) {
    const int why = error != 0 ? error : errno;
    std::cerr << "stprop: cannot write to standard output"
              << (why != 0 ? std::string(": ") + std::strerror(why) : std::string()) << "\n";
    return code == 0 ? 1 : code;
  }
  return code;
}

}  // namespace
}  // namespace stprop_tool

int main(int argc, char** argv) {
  using namespace stprop_tool;
  install_output_signal_handlers();
  CLI::App app{"stprop: completes the streams of a simulator report for sizing", "stprop"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "stprop " STPROP_VERSION_STRING);

  CompleteOptions co;
  auto* complete = app.add_subcommand("complete", "Complete every stream of a report");
  complete
      ->add_option("REPORT", co.report,
                   "The report (the store's JSON form; - reads standard input)")
      ->required()
      ->check(file_or_stdin());
  complete->add_option("-o,--output", co.output,
                       "Write the completed report to FILE (- writes it to standard output, and "
                       "what would be printed goes to standard error)");
  complete->add_flag("--in-place", co.in_place, "Write the completed report over REPORT");
  complete->add_option("--csv", co.csv, "Also write the results as CSV to FILE (see --csv-layout)");
  complete
      ->add_option("--simulator", co.simulator,
                   "Simulator kind when the report's source type names none")
      ->check(CLI::IsMember(kind_names()));
  complete
      ->add_option("--stream-check", co.stream_check,
                   "Stream check for source code 4: vokel (default) or vokex")
      ->check(CLI::IsMember({"vokel", "vokex"}));
  complete->add_flag("-q,--quiet", co.quiet, "Print nothing but errors; no progress");
  complete->add_flag("--no-table", co.no_table, "Do not print the stream table");
  complete->add_flag("--no-run", co.no_run, "Load and write the report without running the module");
  add_result_output_options(*complete, co.results);

  complete->add_flag("--strict", co.strict,
                     "Treat every finding as fatal: exit 2 and write nothing");
  complete->add_flag("--no-estimates", co.no_estimates,
                     "Complete even without the property library's data: every property is then "
                     "a fixed fallback");

  CompleteOptions check_options;
  check_options.check_only = true;
  auto* check = app.add_subcommand("check",
                                   "List what in a report will give a wrong or empty result (exit "
                                   "0: nothing found, 1: findings)");
  check->add_option("REPORT", check_options.report, "The report")
      ->required()
      ->check(CLI::ExistingFile);
  check
      ->add_option("--simulator", check_options.simulator,
                   "Simulator kind when the report's source type names none")
      ->check(CLI::IsMember(kind_names()));
  check
      ->add_option("--stream-check", check_options.stream_check,
                   "Stream check for source code 4: vokel (default) or vokex")
      ->check(CLI::IsMember({"vokel", "vokex"}));

  auto* slots = app.add_subcommand(
      "slots", "Print the inputs each simulator kind's streams need and may carry (Markdown)");

  std::string identify_report;
  auto* identify = app.add_subcommand("identify", "Tell which simulator wrote a report");
  identify->add_option("REPORT", identify_report, "The report")->required()->check(file_or_stdin());

  std::string query_report, query_stream, query_units = "LB/H", query_vol_units = "CFH", query_sim;
  auto* query = app.add_subcommand("query", "Phase mass and volumetric flows of one stream");
  query->add_option("REPORT", query_report, "The report")->required()->check(file_or_stdin());
  query->add_option("STREAM", query_stream, "The stream's name")->required();
  query->add_option("--units", query_units, "Mass-flow units (default LB/H)");
  query->add_option("--vol-units", query_vol_units, "Volumetric-flow units (default CFH)");
  query->add_option("--simulator", query_sim, "tamrel, vokel, quesna or fenwik (code 8)")
      ->check(CLI::IsMember({"tamrel", "vokel", "quesna", "fenwik"}));

  ImportCommand ic;
  auto* import = app.add_subcommand(
      "import-table",
      "Turn a stream table (CSV: a row per slot or a row per stream) into a report");
  import->add_option("TABLE", ic.table, "The stream table (CSV)")
      ->required()
      ->check(file_or_stdin());
  import->add_option("--source", ic.source, source_help())->required();
  import->add_option("-o,--output", ic.output, "The report to write (- = standard output)")
      ->required();
  import->add_option("--project", ic.project, "Project name (default: the output's stem)");
  import
      ->add_option("--layout", ic.layout,
                   "slots: a row per slot, a column per stream; streams: a row per stream, a "
                   "column per quantity; tidy: a row per stream and quantity (the results CSV of "
                   "complete); auto (default): told from the header and first column")
      ->check(CLI::IsMember({"auto", "slots", "streams", "tidy"}));
  import
      ->add_option("--map", ic.map,
                   "A mapping file (CSV: column name, slot name; - leaves a column out) that "
                   "adds to and overrides the built-in names")
      ->check(CLI::ExistingFile);
  import
      ->add_option("--components", ic.components,
                   "A component table (CSV: stream, component, flow, units, optionally phase "
                   "and molecular weight)")
      ->check(CLI::ExistingFile);

  CallOptions call_options;
  auto* call = app.add_subcommand("call", "Call one export on objects of a store");
  add_call_options(*call, call_options);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return finish_stdout(app.exit(e));
  } catch (const CLI::CallForAllHelp& e) {
    return finish_stdout(app.exit(e));
  } catch (const CLI::CallForVersion& e) {
    return finish_stdout(app.exit(e));
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }

  int code = 2;
  try {
    if (*complete) code = run_complete(co);
    if (*check) code = run_complete(check_options);
    if (*slots) {
      std::cout << kind_slots_markdown();
      code = 0;
    }
    if (*identify) code = run_identify(identify_report);
    if (*query)
      code = run_query(query_report, query_stream, query_units, query_vol_units, query_sim);
    if (*import) code = run_import(ic);
    if (*call) code = run_call(call_options);
  } catch (const InputError& e) {
    std::cerr << "stprop: " << e.what() << "\n";
    code = 2;
  } catch (const JobError& e) {
    std::cerr << "stprop: " << e.what() << "\n";
    code = 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "stprop: out of memory\n";
    code = 1;
  } catch (const std::exception& e) {
    std::cerr << "stprop: " << e.what() << "\n";
    code = 1;
  }
  return finish_stdout(code);
}
