#include "components/object_reads.h"

#include <cstring>

#include "core/module_state.h"

namespace stprop {

namespace {

// A buffer one character wider than width tells a text of exactly width
// characters from a longer one that the host truncated. It is handed to
// the host as width + 2 bytes, which the host fills with a terminated
// text; it reads as empty until filled, a zero after its last byte bounds
// every read, and it lives on the stack up to the widest text the module
// reads.
class WideBuffer {
 public:
  explicit WideBuffer(std::size_t width) : size_(width + 2) {
    if (size_ < sizeof local_) {
      local_[0] = '\0';
      local_[size_] = '\0';
      data_ = local_;
    } else {
      heap_.assign(size_, '\0');
      data_ = heap_.data();
    }
  }
  WideBuffer(const WideBuffer&) = delete;
  WideBuffer& operator=(const WideBuffer&) = delete;

  char* data() noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }

 private:
  std::size_t size_;
  char* data_ = nullptr;
  char local_[kLineWidth + 3];
  std::string heap_;
};

bool take_if_fits(const char* buffer, std::size_t width, std::string& out) {
  std::size_t length = std::strlen(buffer);
  if (length > width) return false;
  out.assign(buffer, length);
  return true;
}

}  // namespace

bool read_text(CqnValueObject* object, const char* slot, std::size_t width, std::string& out,
               Inherit inherit) {
  if (object == nullptr || slot == nullptr) return false;
  WideBuffer buffer(width);
  return read_text_raw(object, slot, buffer.data(), buffer.size(), inherit) &&
         take_if_fits(buffer.data(), width, out);
}

bool read_number(CqnValueObject* object, const char* slot, double& value, std::string* units,
                 Inherit inherit) {
  if (object == nullptr || slot == nullptr) return false;
  BoundedText<kCompNameWidth> buffer;
  double number = 0.0;
  int found = inherit == Inherit::Yes
                  ? object->GetValueWithInheritance(slot, number, buffer.host_buffer(), nullptr,
                                                    buffer.host_size())
                  : object->GetValue(slot, number, buffer.host_buffer(), buffer.host_size());
  if (found == 0 || !buffer.taken()) return false;
  value = number;
  if (units != nullptr) units->assign(buffer.c_str(), buffer.length());
  return true;
}

std::unique_ptr<CqnStream> open_project_stream(const char* name, unsigned long class_id) {
  CqnProject* project = module_project();
  if (project == nullptr || name == nullptr) return nullptr;
  return std::unique_ptr<CqnStream>(new CqnStream(name, class_id, project, 0));
}

std::unique_ptr<CqnSimCaseObject> open_sim_case_object(const char* name, unsigned long class_id) {
  CqnSimCase* sim_case = module_sim_case();
  if (sim_case == nullptr || class_id == 0 || name == nullptr) return nullptr;
  return std::unique_ptr<CqnSimCaseObject>(new CqnSimCaseObject(name, class_id, sim_case, 0));
}

std::unique_ptr<CqnSimCaseObject> open_paired_sim_object(CqnStream* stream) {
  if (stream == nullptr) return nullptr;
  StreamPairing pairing = pairing_for_stream_class(stream->ClassId());
  BoundedText<kLineWidth> line_name;
  if (pairing.sim_class == 0 || !read_line_name(stream, line_name)) return nullptr;
  return open_sim_case_object(line_name.c_str(), pairing.sim_class);
}

}  // namespace stprop
