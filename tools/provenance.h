// Where every shown value came from. The module is never asked: while a
// stream's road runs, a StreamRecord notes what it wrote, the values its
// rows had before and the property library's calls with their answers;
// from these each value of the stream is told apart as the report's,
// derived, kept, estimated (by what), a fallback (why) or written for want
// of an input.
#ifndef STPROP_TOOLS_PROVENANCE_H
#define STPROP_TOOLS_PROVENANCE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostlib/qnstore.h"
#include "tools/results.h"
#include "tools/road.h"

namespace stprop_tool {

class StreamCopy;
struct StreamCopyData;  // kept to provenance.cpp

// What the provenance of one stream needs of its road, and nothing more:
// before the road, the values of the rows' slots and of the inputs the
// rules look at; during it, which rows each step wrote; after the property
// batch, its last call for each property. One record serves a whole run,
// a stream at a time: begin() forgets the last stream.
class StreamRecord : public RoadObserver {
 public:
  // Which of a stream's rows a result carries: every row, only those that
  // fell back (all that the findings need), or only those that fell back
  // with no more than their row's texts and their source (enough to count
  // findings that are not made: no value, units or detail is read or made).
  enum class Rows { All, Fallbacks, FallbacksCounted };

  // kind: the simulator kind that runs ("" for none); its required inputs
  // are recorded too, for met(). rows: the most any result of the
  // record will carry. Below All, the values before each road are not kept,
  // only whether each slot held an input, and only the property batch's
  // writes are watched; result(Rows::All) and copy() then throw
  // std::logic_error.
  explicit StreamRecord(const std::string& kind, Rows rows = Rows::All);
  StreamRecord(const StreamRecord&) = delete;
  StreamRecord& operator=(const StreamRecord&) = delete;
  ~StreamRecord() override;

  void begin(const qnhost::ObjectRef& sim_object, const qnhost::ObjectRef& project_stream) override;
  // Below Rows::All only the property batch's writes count.
  bool watches(RoadStep step) const override;
  // Below Rows::All, before the next stream's road: which of the kind's
  // required inputs its simulator-case object holds (bit j for the j-th of
  // required_slots(kind), as input_findings tells them), so that begin()
  // need not read the object. A road writes only its own stream's objects,
  // so what the input checks found before the roads still holds when a
  // road begins. Ignored with Rows::All, whose record reads the values.
  void held_inputs(std::uint32_t mask);
  void wrote(RoadStep step, bool on_sim_object, std::string_view slot, bool deleted) override;
  void batch_calls(const qnhost::PropertyCall* first, const qnhost::PropertyCall* last) override;

  // Whether either object held one of the slots of the kind's required
  // group (kind_slots(kind)->required[group]) before the road, a text
  // counting only when not empty.
  bool met(std::size_t group) const;

  // The stream's result (energy streams carry no values), with the rows of
  // result_rows() (or those of them that fell back). Call it after the
  // stream's road, while the store holds what the road wrote.
  StreamResult result(const StreamOutcome& outcome, Rows rows = Rows::All) const;

  // What the stream's result (every row) and its findings are made from,
  // copied: call it after the stream's road, as result(). The record is
  // then ready for the next stream.
  StreamCopy copy(StreamOutcome outcome);
  // The result of a copied stream, from the copy alone: no store or units
  // library call, so it may run on another thread while this record sees
  // the next roads (it reads only what the constructor set).
  StreamResult result(const StreamCopy& copy) const;

  struct State;  // what is recorded, kept to provenance.cpp

 private:
  static StreamResult result(const State& state, const StreamOutcome& outcome, Rows rows,
                             const StreamCopyData* copy);
  std::unique_ptr<State> state_;
};

// One stream's copy (StreamRecord::copy).
class StreamCopy {
 public:
  StreamCopy();
  StreamCopy(StreamCopy&&) noexcept;
  StreamCopy& operator=(StreamCopy&&) noexcept;
  ~StreamCopy();

  const StreamOutcome& outcome() const;
  // As StreamRecord::met, of the copied stream.
  bool met(std::size_t group) const;

 private:
  friend class StreamRecord;
  const StreamRecord::State* s_ = nullptr;
  std::unique_ptr<StreamCopyData> d_;
};

// One row of a stream's results: the quantity, its phase and the slot.
struct ResultRow {
  const char* quantity;
  const char* phase;
  const char* slot;
};
// Every row, in the order of a stream's values.
const std::vector<ResultRow>& result_rows();

}  // namespace stprop_tool

#endif
