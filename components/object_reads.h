// Reads and handles shared by the component routines: bounded slot reads
// that refuse a text longer than its width instead of truncating it into a
// different name, the pairing of stream classes with simulator-case
// classes, and the project streams and simulator-case objects the routines
// open on the module's project and simulator case.
#ifndef STPROP_COMPONENTS_OBJECT_READS_H
#define STPROP_COMPONENTS_OBJECT_READS_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "host/qnobject.h"

namespace stprop {

// Widths of the texts the component routines handle.
inline constexpr std::size_t kCompNameWidth = 127;    // component names, units, map results
inline constexpr std::size_t kCompObjectWidth = 255;  // composition object names
inline constexpr std::size_t kLineWidth = 511;        // line names, base-stream references

enum class Inherit { No, Yes };

// Reads the text slot into out. False when the object is null, the slot is
// absent or not a text, or the text is longer than width characters.
bool read_text(CqnValueObject* object, const char* slot, std::size_t width, std::string& out,
               Inherit inherit = Inherit::No);

// A text read into the caller's own storage: Width characters at most,
// with room for the host to show that a longer text was cut (a buffer one
// character wider than Width, handed to the host as Width + 2 bytes, a
// zero after its last byte). Reads as the empty text until filled.
template <std::size_t Width>
class BoundedText {
 public:
  BoundedText() noexcept {
    data_[0] = '\0';
    data_[Width + 2] = '\0';
  }
  BoundedText(const BoundedText&) = delete;
  BoundedText& operator=(const BoundedText&) = delete;

  const char* c_str() const noexcept { return data_; }
  std::size_t length() const noexcept { return length_; }
  std::string_view view() const noexcept { return {data_, length_}; }

  // The host's buffer, Width + 2 bytes; then taken(): false when the text
  // the host wrote is longer than Width.
  char* host_buffer() noexcept { return data_; }
  static constexpr std::size_t host_size() noexcept { return Width + 2; }
  bool taken() noexcept {
    length_ = std::strlen(data_);
    return length_ <= Width;
  }

 private:
  char data_[Width + 3];
  std::size_t length_ = 0;
};

// read_text into the caller's storage, no copy made.
inline bool read_text_raw(CqnValueObject* object, const char* slot, char* buffer, std::size_t size,
                          Inherit inherit) {
  if (object == nullptr || slot == nullptr) return false;
  return (inherit == Inherit::Yes ? object->GetValueWithInheritance(slot, buffer, nullptr, size)
                                  : object->GetValue(slot, buffer, size)) != 0;
}
template <std::size_t Width>
bool read_text(CqnValueObject* object, const char* slot, BoundedText<Width>& out,
               Inherit inherit = Inherit::No) {
  return read_text_raw(object, slot, out.host_buffer(), out.host_size(), inherit) && out.taken();
}

// The stream's line name, at most kLineWidth characters; false otherwise.
inline bool read_line_name(CqnStream* stream, BoundedText<kLineWidth>& out) {
  if (stream == nullptr) return false;
  return stream->GetLineName(out.host_buffer(), out.host_size()) != 0 && out.taken();
}

// Reads the number slot and, when units is not null, its units text. False
// when the object is null, the slot is absent or not a number, or the units
// text is longer than kCompNameWidth.
bool read_number(CqnValueObject* object, const char* slot, double& value, std::string* units,
                 Inherit inherit = Inherit::No);

// Which simulator-case class goes with a stream class: 3005 -> 705,
// 3205 -> 905, 3105 and 3305 -> none (sim_class 0). Other classes are not
// streams the component routines accept.
struct StreamPairing {
  bool accepted;
  unsigned long sim_class;
};
inline StreamPairing pairing_for_stream_class(unsigned long stream_class) {
  struct Row {
    unsigned long stream_class;
    unsigned long sim_class;
  };
  constexpr Row kPairings[] = {
      {QN_CLASS_STREAM_3005, QN_CLASS_SIMCASE_705},
      {QN_CLASS_STREAM_3205, QN_CLASS_SIMCASE_905},
      {QN_CLASS_STREAM_3105, 0},
      {QN_CLASS_STREAM_3305, 0},
  };
  for (const Row& row : kPairings)
    if (row.stream_class == stream_class) return {true, row.sim_class};
  return {false, 0};
}

// A stream of the module project; null when the module has no project.
std::unique_ptr<CqnStream> open_project_stream(const char* name, unsigned long class_id);

// A simulator-case object of the module simulator case; null when the
// class is 0 or the module has no simulator case.
std::unique_ptr<CqnSimCaseObject> open_sim_case_object(const char* name, unsigned long class_id);

// The simulator-case object paired with a stream, named by its line name;
// null for a stream of a class without one, or one whose line name cannot
// be read within its width.
std::unique_ptr<CqnSimCaseObject> open_paired_sim_object(CqnStream* stream);

}  // namespace stprop

#endif
