// Seeded reports of many streams for the benchmarks: for each simulator
// kind, streams with the slots that kind's stream check, component import
// and property batch read, component data, energy streams where the kind
// has a heat check, and chains of base streams on the project streams.
//
// The same kind, stream count and seed always give the same bytes.
#ifndef STPROP_BENCH_REPORT_GEN_H
#define STPROP_BENCH_REPORT_GEN_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace stprop_bench {

// The kinds the generator writes reports for.
const std::vector<std::string>& report_kinds();
bool known_report_kind(const std::string& kind);

// What a generated report holds, besides its text.
struct ReportSummary {
  std::size_t material_streams = 0;
  std::size_t energy_streams = 0;
  std::size_t derived_streams = 0;            // project streams with a base stream
  std::size_t renamed_lines = 0;              // project streams whose line name differs
  std::size_t component_streams = 0;          // simulator-case objects carrying component data
  std::size_t project_component_streams = 0;  // project streams carrying component flows
  std::uint64_t bytes = 0;
};

// Writes the report to out (a stdio stream, written in large blocks).
ReportSummary write_report(const std::string& kind, std::size_t streams, std::uint64_t seed,
                           std::FILE* out);
// The report as one text.
std::string report_text(const std::string& kind, std::size_t streams, std::uint64_t seed,
                        ReportSummary* summary = nullptr);

// The name of stream i (0-based) of a generated report.
std::string stream_name(std::size_t i);

}  // namespace stprop_bench

#endif
