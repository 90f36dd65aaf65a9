// The slots of imported streams as the tool knows them: every slot a
// simulator kind's road reads or writes on a simulator-case object or its
// project stream, with the quantity of its value, and per simulator kind
// the inputs a stream needs (with what goes wrong without them) and the
// ones it may carry.
#ifndef STPROP_TOOLS_SLOTS_H
#define STPROP_TOOLS_SLOTS_H

#include <string>
#include <vector>

namespace stprop_tool {

enum class SlotKind { Number, Text, List, Any };

struct SlotSpec {
  const char* name;
  SlotKind kind;
  const char* quantity;  // "mass flow", "fraction", ...; "" for texts and lists
  // Units of that quantity that the units library converts from: a number
  // in units it cannot convert to these has the wrong dimension. "" for a
  // number without dimension.
  const char* reference_units;
};

// Every known stream slot.
const std::vector<SlotSpec>& stream_slots();
// The slot of that exact name, or null.
const SlotSpec* find_stream_slot(const std::string& name);
// The known slot closest to name (case-insensitive edit distance), or ""
// when none is close.
std::string closest_stream_slot(const std::string& name);

// One input a stream of a kind needs: any one of the slots will do.
struct Requirement {
  std::vector<const char*> any_of;
  const char* consequence;  // "its phase mass flows will be 0"
};

struct KindSlots {
  const char* kind;
  std::vector<Requirement> required;
  std::vector<const char*> optional;
};

// The inputs of each simulator kind that has a stream check, or null.
const KindSlots* kind_slots(const std::string& kind);
// Every slot of a kind's required groups, group after group in order.
std::vector<const char*> required_slots(const KindSlots& kind);
const std::vector<KindSlots>& all_kind_slots();

// The table of required and optional inputs per kind, as Markdown.
std::string kind_slots_markdown();

// Case-insensitive edit distance (insertions, deletions, substitutions).
std::size_t edit_distance(const std::string& a, const std::string& b);

}  // namespace stprop_tool

#endif
