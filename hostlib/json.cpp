// The JSON form of the whole store: loading (checked, all or nothing) and
// the canonical save. docs/store-format.md describes the document.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include <sched.h>

#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

#include "absl/container/flat_hash_map.h"
#include "hostlib/internal.h"
#include "hostlib/load_tuning.h"
#include "hostlib/qnstore.h"
#include "hostlib/save_tuning.h"
#include "hostlib/store_model.h"

namespace qnhost {

namespace {

using Json = nlohmann::ordered_json;
using detail::File;
using detail::Record;
using detail::Store;

// ---------------------------------------------------------------------------
// Places and refusals

struct Refusal {
  std::string place;
  std::string message;
};

[[noreturn]] void refuse(std::string place, std::string message) {
  throw Refusal{std::move(place), std::move(message)};
}

std::string file_place(const std::string& path) { return "file " + path; }

std::string object_place(const std::string& path, unsigned long class_id, const std::string& name) {
  return file_place(path) + ", object " + detail::describe(class_id, name);
}

std::string slot_place(const std::string& object, const std::string& slot) {
  return object + ", slot \"" + slot + "\"";
}

std::string project_place(const std::string& file, const std::string& name) {
  return "project " + file + "/" + name;
}

const char* kind_name(const Json& v) { return v.type_name(); }

// ---------------------------------------------------------------------------
// Members of a JSON object

void only_keys(const Json& object, std::initializer_list<const char*> allowed,
               const std::string& place) {
  for (const auto& item : object.items()) {
    // A named reference, not a structured binding: clang 14 lambdas cannot
    // capture bindings.
    const std::string& key = item.key();
    const bool known =
        std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; });
    if (!known) refuse(place, "unknown key \"" + key + "\"");
  }
}

const Json* member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const Json& required(const Json& object, const char* key, const std::string& place) {
  const Json* v = member(object, key);
  if (v == nullptr) refuse(place, std::string("\"") + key + "\" is missing");
  return *v;
}

std::string text_of(const Json& v, const char* key, const std::string& place) {
  if (!v.is_string())
    refuse(place, std::string("\"") + key + "\" must be a text, not " + kind_name(v));
  return v.get<std::string>();
}

// A name reaches the module as a C string, which would end at a NUL byte
// and so name something else.
void no_nul(const std::string& text, const char* key, const std::string& place) {
  if (text.find('\0') != std::string::npos)
    refuse(place, std::string("\"") + key + "\" must not hold a NUL byte (\\u0000)");
}

std::string name_text_of(const Json& v, const char* key, const std::string& place) {
  std::string text = text_of(v, key, place);
  no_nul(text, key, place);
  return text;
}

std::string name_of(const Json& v, const char* key, const std::string& place) {
  std::string text = name_text_of(v, key, place);
  if (text.empty()) refuse(place, std::string("\"") + key + "\" must not be empty");
  return text;
}

unsigned long unsigned_of(const Json& v, const char* key, const std::string& place) {
  if (!v.is_number_unsigned() || v.get<std::uint64_t>() > ULONG_MAX)
    refuse(place, std::string("\"") + key + "\" must be a whole number of at least 0");
  return static_cast<unsigned long>(v.get<std::uint64_t>());
}

// User instances are 32-bit numbers to the module.
unsigned long instance_of(const Json& v, const char* key, const std::string& place) {
  if (!v.is_number_unsigned() || v.get<std::uint64_t>() > UINT32_MAX)
    refuse(place, std::string("\"") + key + "\" must be a whole number from 0 to 4294967295");
  return static_cast<unsigned long>(v.get<std::uint64_t>());
}

int int_of(const Json& v, const char* key, const std::string& place) {
  const bool fits = v.is_number_integer() &&
                    (v.is_number_unsigned()
                         ? v.get<std::uint64_t>() <= INT_MAX
                         : v.get<std::int64_t>() >= INT_MIN && v.get<std::int64_t>() <= INT_MAX);
  if (!fits)
    refuse(place, std::string("\"") + key + "\" must be a whole number from " +
                      std::to_string(INT_MIN) + " to " + std::to_string(INT_MAX));
  return static_cast<int>(v.get<std::int64_t>());
}

const Json& array_of(const Json& v, const char* key, const std::string& place) {
  if (!v.is_array())
    refuse(place, std::string("\"") + key + "\" must be a list, not " + kind_name(v));
  return v;
}

const Json& object_of(const Json& v, const std::string& place, const char* what) {
  if (!v.is_object())
    refuse(place, std::string(what) + " must be a JSON object, not " + kind_name(v));
  return v;
}

std::vector<std::string> texts_of(const Json& v, const char* key, const std::string& place) {
  std::vector<std::string> out;
  for (const Json& item : array_of(v, key, place)) {
    if (!item.is_string())
      refuse(place,
             std::string("every entry of \"") + key + "\" must be a text, not " + kind_name(item));
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::vector<std::string> names_of(const Json& v, const char* key, const std::string& place) {
  std::vector<std::string> out = texts_of(v, key, place);
  for (const std::string& name : out) no_nul(name, key, place);
  return out;
}

// ---------------------------------------------------------------------------
// Slots

// Numbers JSON cannot hold are written as these texts.
constexpr std::pair<const char*, double> kSpecialNumbers[] = {
    {"inf", std::numeric_limits<double>::infinity()},
    {"-inf", -std::numeric_limits<double>::infinity()},
    {"nan", std::numeric_limits<double>::quiet_NaN()},
};

double number_from_json(const Json& v, const std::string& place) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string())
    for (const auto& [text, number] : kSpecialNumbers)
      if (v.get<std::string>() == text) return number;
  refuse(place, "\"number\" must be a number (or \"inf\", \"-inf\", \"nan\"), not " +
                    std::string(kind_name(v)));
}

// The common forms of a well-formed slot, read without building the place
// a refusal would name: a JSON object of exactly "number" (a number) with
// an optional "units" (a text), or exactly "text" (a text), or exactly
// "list" (texts). Anything else is none, for the checked reading.
std::optional<SlotValue> plain_slot(const Json& v) {
  if (!v.is_object() || v.empty() || v.size() > 2) return std::nullopt;
  const Json* number = nullptr;
  const Json* units = nullptr;
  const Json* text = nullptr;
  const Json* list = nullptr;
  for (const auto& item : v.items()) {
    const std::string& key = item.key();
    const Json& value = item.value();
    if (key == "number" && value.is_number()) {
      number = &value;
    } else if (key == "units" && value.is_string() &&
               value.get_ref<const std::string&>().find('\0') == std::string::npos) {
      units = &value;
    } else if (key == "text" && value.is_string()) {
      text = &value;
    } else if (key == "list" && value.is_array()) {
      list = &value;
    } else {
      return std::nullopt;
    }
  }
  if (number != nullptr && v.size() == (units != nullptr ? 2u : 1u))
    return SlotValue::Number(number->get<double>(),
                             units ? units->get<std::string>() : std::string());
  if (number != nullptr || units != nullptr || v.size() != 1) return std::nullopt;
  if (text != nullptr) return SlotValue::Text(text->get<std::string>());
  std::vector<std::string> items;
  items.reserve(list->size());
  for (const Json& item : *list) {
    if (!item.is_string()) return std::nullopt;
    items.push_back(item.get<std::string>());
  }
  return SlotValue::List(std::move(items));
}

SlotValue checked_slot(const Json& v, const std::string& place) {
  object_of(v, place, "a slot");
  only_keys(v, {"number", "units", "text", "list"}, place);
  const Json* number = member(v, "number");
  const Json* text = member(v, "text");
  const Json* list = member(v, "list");
  const Json* units = member(v, "units");
  if ((number != nullptr) + (text != nullptr) + (list != nullptr) != 1)
    refuse(place, "a slot holds exactly one of \"number\", \"text\" or \"list\"");
  if (units != nullptr && number == nullptr) refuse(place, "only a number has \"units\"");
  if (number != nullptr && v.size() == (units != nullptr ? 2u : 1u))
    return SlotValue::Number(number_from_json(*number, place),
                             units ? name_text_of(*units, "units", place) : std::string());
  if (text != nullptr) return SlotValue::Text(text_of(*text, "text", place));
  return SlotValue::List(texts_of(*list, "list", place));
}

// ---------------------------------------------------------------------------
// Loading

void load_object(Store& s, File& f, const Json& o, std::size_t index) {
  const std::string where = file_place(f.path) + ", objects[" + std::to_string(index) + "]";
  object_of(o, where, "an object");
  const Json& class_json = required(o, "class", where);
  const unsigned long class_id = unsigned_of(class_json, "class", where);
  if (!detail::known_class(class_id)) refuse(where, "unknown class id " + std::to_string(class_id));
  const std::string name = name_of(required(o, "name", where), "name", where);
  const std::string place = object_place(f.path, class_id, name);
  only_keys(o, {"class", "name", "line_name", "parents", "slots"}, place);
  if (s.find(f, class_id, name) != nullptr) refuse(place, "the object appears twice in the file");
  Record& r = s.add_record(f, class_id, name);
  if (const Json* line = member(o, "line_name"))
    r.set_line_name(name_text_of(*line, "line_name", place));
  if (const Json* parents = member(o, "parents"))
    r.set_parents(names_of(*parents, "parents", place));
  if (const Json* slots = member(o, "slots")) {
    object_of(*slots, place, "\"slots\"");
    for (const auto& [slot, value] : slots->items()) {
      if (slot.empty()) refuse(place, "a slot name must not be empty");
      if (slot.find('\0') != std::string::npos)
        refuse(place, "a slot name must not hold a NUL byte (\\u0000)");
      if (std::optional<SlotValue> plain = plain_slot(value))
        r.slots.set(slot, std::move(*plain));
      else
        r.slots.set(slot, checked_slot(value, slot_place(place, slot)));
    }
  }
}

// Everything of a file but its objects.
File& open_file(Store& s, const Json& jf, std::size_t index, bool& have_property_file) {
  const std::string where = "files[" + std::to_string(index) + "]";
  object_of(jf, where, "a file");
  const std::string path = name_of(required(jf, "path", where), "path", where);
  const std::string place = file_place(path);
  only_keys(jf, {"path", "user_instance", "property_file", "property_instance", "objects"}, place);
  if (s.file(path) != nullptr) refuse(place, "the file appears twice");
  const Json* ui = member(jf, "user_instance");
  File& f = s.add_file(path, ui ? instance_of(*ui, "user_instance", place) : 1);
  const Json* property = member(jf, "property_file");
  const Json* instance = member(jf, "property_instance");
  if (property != nullptr && !property->is_boolean())
    refuse(place, "\"property_file\" must be true or false");
  const bool is_property = property != nullptr && property->get<bool>();
  if (instance != nullptr && !is_property)
    refuse(place, "\"property_instance\" belongs to the property file only");
  if (is_property) {
    if (have_property_file) refuse(place, "a second property file");
    have_property_file = true;
    s.mark_property_file(f, instance ? instance_of(*instance, "property_instance", place) : 0);
  }
  return f;
}

void load_file(Store& s, const Json& jf, std::size_t index, bool& have_property_file) {
  File& f = open_file(s, jf, index, have_property_file);
  if (const Json* objects = member(jf, "objects")) {
    std::size_t i = 0;
    for (const Json& o : array_of(*objects, "objects", file_place(f.path)))
      load_object(s, f, o, i++);
  }
}

void load_project(Store& s, const Json& jp, std::size_t index) {
  const std::string where = "projects[" + std::to_string(index) + "]";
  object_of(jp, where, "a project");
  const std::string file = name_of(required(jp, "file", where), "file", where);
  const Json* name_json = member(jp, "name");
  const std::string name = name_json ? name_text_of(*name_json, "name", where) : std::string();
  const std::string place = project_place(file, name);
  only_keys(jp, {"file", "name", "sim_cases"}, place);
  if (s.file(file) == nullptr) refuse(place, "the project's file " + file + " is not in the store");
  for (const detail::ProjectEntry& p : s.projects())
    if (p.file == file && p.name == name) refuse(place, "the project appears twice");
  detail::ProjectEntry& p = s.add_project(file, name);
  const Json* cases = member(jp, "sim_cases");
  if (cases == nullptr) return;
  std::size_t i = 0;
  for (const Json& jc : array_of(*cases, "sim_cases", place)) {
    const std::string case_where = place + ", sim_cases[" + std::to_string(i++) + "]";
    object_of(jc, case_where, "a simulator case");
    const std::string case_name = name_of(required(jc, "name", case_where), "name", case_where);
    const std::string case_place = place + ", simulator case \"" + case_name + "\"";
    only_keys(jc, {"name", "file", "sim_type"}, case_place);
    const std::string case_file = name_of(required(jc, "file", case_place), "file", case_place);
    if (s.file(case_file) == nullptr)
      refuse(case_place, "the simulator case's file " + case_file + " is not in the store");
    if (p.find_case(case_name) != nullptr)
      refuse(case_place, "the simulator case appears twice in the project");
    std::optional<int> sim_type;
    if (const Json* t = member(jc, "sim_type")) sim_type = int_of(*t, "sim_type", case_place);
    s.add_sim_case(p, case_name, case_file, sim_type);
  }
}

Store build_store(const Json& doc) {
  Store s;
  object_of(doc, "top level", "the document");
  only_keys(doc, {"unit_type", "files", "projects"}, "top level");
  if (const Json* u = member(doc, "unit_type")) s.unit_type = int_of(*u, "unit_type", "top level");
  bool have_property_file = false;
  if (const Json* files = member(doc, "files")) {
    std::size_t i = 0;
    for (const Json& jf : array_of(*files, "files", "top level"))
      load_file(s, jf, i++, have_property_file);
  }
  if (const Json* projects = member(doc, "projects")) {
    std::size_t i = 0;
    for (const Json& jp : array_of(*projects, "projects", "top level")) load_project(s, jp, i++);
  }
  return s;
}

// Line and column (both from 1) of a byte position (from 1).
std::string text_position(const std::string& text, std::size_t byte) {
  std::size_t line = 1;
  std::size_t column = 1;
  const std::size_t end = std::min(byte > 0 ? byte - 1 : 0, text.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// What nlohmann's message says after its "[json.exception...] " prefix and
// its own position.
std::string parse_reason(const std::string& what) {
  std::string reason = what;
  if (const std::size_t bracket = reason.find("] "); bracket != std::string::npos)
    reason = reason.substr(bracket + 2);
  if (const std::size_t colon = reason.find(": "); colon != std::string::npos)
    reason = reason.substr(colon + 2);
  return reason;
}

// The deepest nesting of JSON objects and lists a store may have: a valid
// store needs 8 levels; far deeper input is refused before it is built, as
// copying and freeing a deep tree recurse once per level.
constexpr std::size_t kMaxDepth = 64;

// The place where text first nests deeper than kMaxDepth.
std::string deep_place(const std::string& text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return text_position(text, i + 1);
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    }
  }
  return "top level";
}

// Builds the document as the library's own DOM parser does and notes the
// first key that appears twice in one JSON object (the parser would
// silently keep one of them). The key sets of the open objects are kept
// for reuse, one per depth. (The library's callback parser would do the
// same, but scans the whole enclosing array at the end of every object,
// which makes a long "objects" list quadratic.)
class DuplicateKeyWatch {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit DuplicateKeyWatch(Json& doc) : dom_(doc, true) {}

  const std::string& duplicate() const { return duplicate_; }
  bool too_deep() const { return too_deep_; }

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& text) { return dom_.number_float(v, text); }
  bool string(string_t& v) { return dom_.string(v); }
  bool binary(binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) {
    if (!enter()) return false;
    if (depth_ == keys_.size()) keys_.emplace_back();
    keys_[depth_++].clear();
    return dom_.start_object(n);
  }
  bool key(string_t& k) {
    if (depth_ > 0 && !keys_[depth_ - 1].insert(k).second && duplicate_.empty()) duplicate_ = k;
    return dom_.key(k);
  }
  bool end_object() {
    if (depth_ > 0) --depth_;
    --nesting_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return enter() && dom_.start_array(n); }
  bool end_array() {
    --nesting_;
    return dom_.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
    return dom_.parse_error(position, token, ex);
  }

 private:
  // One more level of objects and lists; false (which ends the parse) past
  // the limit.
  bool enter() {
    if (++nesting_ <= kMaxDepth) return true;
    too_deep_ = true;
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::vector<std::unordered_set<std::string>> keys_;
  std::size_t depth_ = 0;    // of objects
  std::size_t nesting_ = 0;  // of objects and lists
  bool too_deep_ = false;
  std::string duplicate_;
};

// Parses text; a key that appears twice in one JSON object is refused.
Json parse_document(const std::string& text, const std::string& source) {
  Json doc;
  DuplicateKeyWatch watch(doc);
  try {
    if (!Json::sax_parse(text, &watch) && watch.too_deep())
      refuse(deep_place(text), source + " nests objects and lists deeper than " +
                                   std::to_string(kMaxDepth) + " levels");
  } catch (const Json::parse_error& e) {
    refuse(text_position(text, e.byte), source + " is not valid JSON: " + parse_reason(e.what()));
  } catch (const Json::exception& e) {
    // The parser's other refusals (a number too large for a double) carry
    // no position.
    refuse("top level", source + " is not valid JSON: " + parse_reason(e.what()));
  }
  if (!watch.duplicate().empty())
    refuse("top level", "the key \"" + watch.duplicate() + "\" appears twice in one JSON object");
  return doc;
}

// ---------------------------------------------------------------------------
// Loading as the text is read

// Builds the store while the text is parsed: each element of a file's
// "objects" list is loaded into the store as soon as it is complete and
// then dropped, so the whole document never exists as a tree; the rest of
// the document (small) is kept and checked at the end as build_store does.
// This is the way of a well-formed report; anything out of its way (a
// parse error, a refusal, a key twice, a file whose "objects" is not its
// last key or not a list, ...) gives up with Fallback, and the caller
// loads the text the checked way, which names the fault. The store built
// is the one build_store would build from the same text.
class StreamingLoad {
 public:
  struct Fallback {};

  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit StreamingLoad(Store& s) : s_(s) {}

  // After the parse: the checks of build_store on what was kept.
  void finish() {
    if (files_opened_ == 0) {
      s_ = build_store(doc_);
      return;
    }
    only_keys(doc_, {"unit_type", "files", "projects"}, "top level");
    if (const Json* u = member(doc_, "unit_type"))
      s_.unit_type = int_of(*u, "unit_type", "top level");
    if (const Json* projects = member(doc_, "projects")) {
      std::size_t i = 0;
      for (const Json& jp : array_of(*projects, "projects", "top level")) load_project(s_, jp, i++);
    }
  }

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t& /*text*/) { return put(Json(v)); }
  bool string(string_t& v) { return put(Json(v)); }
  bool binary(binary_t& /*v*/) { throw Fallback{}; }
  bool start_object(std::size_t /*n*/) { return open(Json::object(), true); }
  bool start_array(std::size_t /*n*/) { return open(Json::array(), false); }
  bool key(string_t& k) {
    Frame& top = frames_.back();
    // A key twice: the checked way names it.
    if (!keys_[frames_.size() - 1].insert(k).second) throw Fallback{};
    if (top.where == Where::File && objects_done_) throw Fallback{};
    key_target_ = &(*top.value)[k];
    last_key_ = k;
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const Exception& /*ex*/) {
    throw Fallback{};
  }

 private:
  // Where a container sits in the document.
  enum class Where { Top, Files, File, Objects, Element, Other };
  struct Frame {
    Json* value;
    Where where;
  };

  // Where a new value goes, and what it is there.
  Where where_of_child(bool object, bool array) const {
    if (frames_.empty()) return object ? Where::Top : Where::Other;
    switch (frames_.back().where) {
      case Where::Top:
        return array && last_key_ == "files" ? Where::Files : Where::Other;
      case Where::Files:
        if (!object) throw Fallback{};
        return Where::File;
      case Where::File:
        if (last_key_ != "objects") return Where::Other;
        if (!array) throw Fallback{};
        return Where::Objects;
      case Where::Objects:
        if (!object) throw Fallback{};
        return Where::Element;
      case Where::Element:
      case Where::Other:
        return Where::Other;
    }
    return Where::Other;
  }
  Json* slot_for(Where where) {
    if (frames_.empty()) return &doc_;
    if (where == Where::Element) return &element_;
    Json& parent = *frames_.back().value;
    if (parent.is_array()) {
      parent.push_back(Json());
      return &parent.back();
    }
    return key_target_;
  }
  bool put(Json&& v) {
    *slot_for(where_of_child(false, false)) = std::move(v);
    return true;
  }
  bool open(Json&& container, bool object) {
    if (frames_.size() >= kMaxDepth) throw Fallback{};
    const Where where = where_of_child(object, !object);
    Json* slot = slot_for(where);
    *slot = std::move(container);
    if (where == Where::File) objects_done_ = false;
    if (where == Where::Objects) {
      // The file's keys before "objects" say all of it but its objects.
      file_ = &open_file(s_, *frames_.back().value, files_opened_++, have_property_file_);
      element_index_ = 0;
    }
    if (object) {
      // One key set per depth, kept for reuse.
      if (keys_.size() <= frames_.size()) keys_.resize(frames_.size() + 1);
      keys_[frames_.size()].clear();
    }
    frames_.push_back(Frame{slot, where});
    return true;
  }
  bool close() {
    const Frame frame = frames_.back();
    frames_.pop_back();
    switch (frame.where) {
      case Where::File:
        if (file_ == nullptr) open_file(s_, *frame.value, files_opened_++, have_property_file_);
        file_ = nullptr;
        break;
      case Where::Objects:
        objects_done_ = true;
        break;
      case Where::Element:
        load_object(s_, *file_, element_, element_index_++);
        element_ = Json();
        break;
      default:
        break;
    }
    return true;
  }

  Store& s_;
  Json doc_;
  Json element_;
  std::vector<Frame> frames_;
  std::vector<std::unordered_set<std::string>> keys_;  // of the open objects, by depth
  Json* key_target_ = nullptr;
  std::string last_key_;
  File* file_ = nullptr;  // the file whose objects are being read
  bool objects_done_ = false;
  std::size_t files_opened_ = 0;
  std::size_t element_index_ = 0;
  bool have_property_file_ = false;
};

// The store of a well-formed report, read as the text is parsed; none when
// the text must be loaded the checked way.
std::optional<Store> load_streaming(const std::string& text) {
  try {
    Store s;
    StreamingLoad load(s);
    if (!Json::sax_parse(text, &load)) return std::nullopt;
    load.finish();
    return s;
  } catch (const StreamingLoad::Fallback&) {
  } catch (const Refusal&) {
  } catch (const Json::exception&) {
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The fast reader

// The text the fast reader parses: read in pieces into a window of fixed
// size and parsed in place there, so a document is never held whole. The
// bytes of a value stay where they are until the value is handed over:
// more text is only ever added after the end, and the part already read is
// dropped (the rest moved to the front) only between values, when the
// handler says so at the start or end of an object or a list. A value
// longer than half the window, a read that finds a NUL byte, or the end of
// the window reached between two of those points stops the text there, and
// the parse is then given up (the other ways read the text whole).
class Window {
 public:
  static constexpr std::size_t kSize = std::size_t{1} << 20;
  // Past the window: its end mark, and a few bytes spare.
  static constexpr std::size_t kSlack = 8;

  explicit Window(const JsonReader& read)
      : read_(&read), buffer_(kSize + kSlack, '\0'), data_(buffer_.data()), end_(data_) {}
  // A text held whole, in place: the first size bytes of text, which holds
  // kSlack bytes more, the first of them a NUL.
  Window(std::string& text, std::size_t size)
      : data_(text.data()), end_(data_ + size), done_(true) {}

  char* begin() { return data_; }
  char* end() const { return end_; }
  std::size_t dropped() const { return dropped_; }
  // Whether the text stopped before its end (the parse must be given up).
  bool cut() const { return cut_; }
  // Whether text may be left that the window does not hold yet.
  bool more() const { return !done_; }

  // Reads until the window is full or the text is over.
  void fill_up() { fill_to(data_ + kSize); }
  // Reads until the window holds the text up to upto, is full, or the
  // text is over.
  void fill_to(const char* upto) {
    while (!done_ && end_ < upto && end_ != data_ + kSize) fill();
  }

  // More text after the end, when there is room and text left.
  void fill() {
    if (done_) return;
    const std::size_t room = static_cast<std::size_t>(data_ + kSize - end_);
    if (room == 0) {
      cut_ = done_ = true;
      return;
    }
    const std::size_t n = (*read_)(end_, room);
    if (n == 0) {
      done_ = true;
      return;
    }
    // The parse ends at a NUL; the other ways refuse one.
    if (n > room || std::memchr(end_, '\0', n) != nullptr) {
      cut_ = done_ = true;
      *end_ = '\0';
      return;
    }
    end_ += n;
    *end_ = '\0';
  }

  // Drops what was read before position, once it is over half the window;
  // answers where position's byte now is.
  char* settle(char* position) {
    const std::size_t read = static_cast<std::size_t>(position - data_);
    if (read_ == nullptr || read <= kSize / 2) return position;
    const std::size_t kept = static_cast<std::size_t>(end_ - position);
    std::memmove(data_, position, kept);
    dropped_ += read;
    end_ = data_ + kept;
    *end_ = '\0';
    return data_;
  }

 private:
  const JsonReader* read_ = nullptr;  // none: the text is held whole
  std::string buffer_;
  char* data_;
  char* end_;
  std::size_t dropped_ = 0;
  bool done_ = false;
  bool cut_ = false;
};

// RapidJSON's in-place stream over a Window. The parser copies it while it
// reads a string or a number (StreamTraits below), as it copies its own
// in-place stream: a number's text is where the stream it was handed
// stood.
class WindowStream {
 public:
  using Ch = char;

  explicit WindowStream(Window& w) : window_(&w), src_(w.begin()), dst_(src_) {}

  RAPIDJSON_FORCEINLINE Ch Peek() {
    const Ch c = *src_;
    return c != '\0' ? c : at_end();
  }
  RAPIDJSON_FORCEINLINE Ch Take() {
    const Ch c = Peek();
    if (c != '\0') ++src_;
    return c;
  }
  std::size_t Tell() const {
    return window_->dropped() + static_cast<std::size_t>(src_ - window_->begin());
  }

  Ch* PutBegin() { return dst_ = src_; }
  void Put(Ch c) { *dst_++ = c; }
  void Flush() {}
  std::size_t PutEnd(Ch* begin) { return static_cast<std::size_t>(dst_ - begin); }

  // Between values: the window may drop what was read.
  void settle() { src_ = window_->settle(src_); }

  // Cuts the elements of the list whose '[' was just read into runs of
  // about target bytes, handing each run's text to take(begin, end) in
  // order; Done leaves the stream at the list's ']'. Only a list laid out
  // an element to a line is cut: at a '{' that begins a line after a ','
  // after a '}', and it ends at a ']' that begins a line after a '}'. A
  // JSON text holds no line break inside a string, so those are the
  // list's own brackets when its elements are objects and hold no list of
  // objects, as the fast way's layout has them; a run cut anywhere else
  // does not parse as a list of whole values, which the caller finds.
  // NotLaidOut (nothing handed, the stream where it was): an empty list,
  // or one laid out otherwise. Rest: the runs before an object too long to
  // cut after were handed, and the stream stands at that object, the
  // first of the rest of the list (the parse goes on there as if the list
  // began with it). Failed: take said no.
  enum class Cut { Done, NotLaidOut, Rest, Failed };
  template <class Take>
  Cut cut_list(std::size_t target, Take&& take) {
    constexpr std::size_t kLook = 64;  // blanks looked at before the first element
    src_ = window_->settle(src_);
    window_->fill_to(src_ + kLook);
    const char* p = src_;
    bool line = false;
    while (p < window_->end() && blank(*p)) line |= *p++ == '\n';
    if (p == window_->end() || *p != '{' || !line) return Cut::NotLaidOut;
    char* start = src_;
    for (;;) {
      start = window_->settle(start);
      // Room for the run and the rest of the element it ends in: the
      // window holds half its size and more after start.
      window_->fill_to(start + target + target / 2);
      char* end = window_->end();
      char* comma = start + target < end ? separator(start, start + target, end) : nullptr;
      if (char* close = list_end(start, comma != nullptr ? comma : end)) {
        if (!take(start, close)) return Cut::Failed;
        src_ = close;
        return Cut::Done;
      }
      if (comma == nullptr) {
        src_ = start;
        return Cut::Rest;
      }
      if (!take(start, comma)) return Cut::Failed;
      start = comma + 1;
    }
  }

  // Past blanks (the JSON whitespace), more text read as needed. A saved
  // report's blanks are mostly indentation: eight spaces are passed at once.
  void skip_blanks() {
    for (;;) {
      const char* p = src_;
      for (;;) {
        const char c = *p;
        if (c == ' ') {
          p += leading_spaces(p);
        } else if (c == '\n' || c == '\r' || c == '\t') {
          ++p;
        } else {
          break;
        }
      }
      src_ += p - src_;
      if (*src_ != '\0' || at_end() == '\0') return;
    }
  }

  // Past the bytes of a string that need no look (none is a quote, a
  // backslash or below 0x20, the NUL at the window's end included), eight
  // at a time, moved down to the output when an escape came before them.
  void copy_plain() {
    char* p = src_;
    for (;;) {
      const std::uint64_t special = special_bytes(word_at(p));
      if (special != 0) {
        if constexpr (std::endian::native == std::endian::little) {
          p += __builtin_ctzll(special) / 8;
        } else {
          while (!special_byte(*p)) ++p;
        }
        break;
      }
      p += 8;
    }
    const auto n = static_cast<std::size_t>(p - src_);
    if (dst_ != src_) std::memmove(dst_, src_, n);
    dst_ += n;
    src_ = p;
  }

 private:
  // The end of what the window holds (or a NUL byte read): more, if any.
  [[gnu::noinline]] Ch at_end() {
    if (src_ == window_->end()) window_->fill();
    return *src_;
  }

  // Eight bytes from p on. A read never passes the window's spare bytes:
  // every scan stops at the NUL that ends what the window holds.
  static bool blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  // Back from p over blanks, not before floor: the first byte that is not
  // one (or floor - 1), and whether a line break was passed.
  static const char* back(const char* p, const char* floor, bool& line) {
    line = false;
    while (p >= floor && blank(*p)) line |= *p-- == '\n';
    return p;
  }
  // The ',' between two elements at or after from: before a '{' that
  // begins a line, after a '}'; none before to.
  static char* separator(char* floor, char* from, char* to) {
    for (char* q = from; q < to; ++q) {
      q = static_cast<char*>(std::memchr(q, '{', static_cast<std::size_t>(to - q)));
      if (q == nullptr) return nullptr;
      bool line = false;
      const char* c = back(q - 1, floor, line);
      if (!line || c < floor || *c != ',') continue;
      bool ignored = false;
      const char* b = back(c - 1, floor, ignored);
      if (b >= floor && *b == '}') return const_cast<char*>(c);
    }
    return nullptr;
  }
  // The ']' that ends the list in [from, to): one that begins a line after
  // a '}'; none if there is none.
  static char* list_end(char* from, char* to) {
    for (char* q = from; q < to; ++q) {
      q = static_cast<char*>(std::memchr(q, ']', static_cast<std::size_t>(to - q)));
      if (q == nullptr) return nullptr;
      bool line = false;
      const char* c = back(q - 1, from, line);
      if (line && c >= from && *c == '}') return q;
    }
    return nullptr;
  }

  static std::uint64_t word_at(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  // How many spaces p starts with, up to eight (at least one: *p is one).
  static std::size_t leading_spaces(const char* p) {
    if constexpr (std::endian::native == std::endian::little) {
      const std::uint64_t others = word_at(p) ^ kSpaces;
      return others == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(others)) / 8;
    } else {
      return 1;
    }
  }
  static constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  static constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  static constexpr std::uint64_t kSpaces = kOnes * ' ';
  static bool special_byte(char c) {
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
  }
  // The high bit of each byte of w that is a quote, a backslash or below
  // 0x20; of the lowest such byte at least (bytes above one may be marked
  // too, which no scan reads).
  static std::uint64_t special_bytes(std::uint64_t w) {
    const std::uint64_t quote = w ^ (kOnes * '"');
    const std::uint64_t backslash = w ^ (kOnes * '\\');
    const std::uint64_t below = (w - kOnes * 0x20) & ~w;
    return (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | below) & kHighs;
  }

  Window* window_;
  Ch* src_;
  Ch* dst_;
};

}  // namespace
}  // namespace qnhost

template <>
struct rapidjson::StreamTraits<qnhost::WindowStream> {
  enum { copyOptimization = 1 };
};

namespace qnhost {
namespace {

// The parser's skipping of whitespace over a window, found through the
// stream's namespace and taken over the parser's own byte-by-byte loop.
void SkipWhitespace(WindowStream& s) { s.skip_blanks(); }

}  // namespace
}  // namespace qnhost

// The parser's copying of a string's plain bytes over a window, taken over
// its byte-by-byte copy (the parser reads the rest: escapes, the closing
// quote, a control byte or the window's end).
template <>
template <>
inline void rapidjson::GenericReader<
    rapidjson::UTF8<>, rapidjson::UTF8<>,
    rapidjson::CrtAllocator>::ScanCopyUnescapedString(qnhost::WindowStream& is,
                                                      qnhost::WindowStream& os) {
  (void)os;  // the same stream: the parse is in place
  is.copy_plain();
}

namespace qnhost {
namespace {

// What the fast reader hands from the parse to the store, in batches: a
// file opened (its keys but "objects", as a small tree) or one of its
// objects, in the order of the text. A slot's name is the parse's own
// number for it (ParsedNames below); a batch lists the names it is the
// first to use, in the order of their numbers.
struct ParsedSlot {
  std::uint32_t name = 0;
  SlotValue value;
};

struct ParsedItem {
  bool opens_file = false;
  Json head;  // of a file opened
  unsigned long class_id = 0;
  std::string name;
  std::string line_name;
  std::vector<std::string> parents;
  std::vector<ParsedSlot> slots;
};

struct Batch {
  // Items a batch holds before it is handed over: a few hundred kB of
  // parsed text, so that the parse and the store's build take turns
  // seldom and the batches in flight stay small.
  static constexpr std::size_t kItems = 256;

  std::vector<ParsedItem> items;  // the first used are this batch's, the rest kept for reuse
  std::size_t used = 0;
  std::vector<std::string> new_names;

  // The next item, emptied (its room kept).
  ParsedItem& next() {
    if (used == items.size()) items.emplace_back();
    ParsedItem& item = items[used++];
    item.opens_file = false;
    if (!item.head.is_null()) item.head = Json();
    item.line_name.clear();
    item.parents.clear();
    item.slots.clear();
    return item;
  }
  bool full() const { return used >= kItems; }
  void clear() {
    used = 0;
    new_names.clear();
  }
};

// Builds the store from the batches, in order; the store is touched by the
// thread that calls apply and finish alone. A file's head and the kept
// parts are checked by the same functions as the checked way, and a record
// named twice in a file gives up: so the store built is the one
// build_store would build.
class StoreBuild {
 public:
  explicit StoreBuild(Store& s) : s_(s) {}

  // False: the text must be read another way. A refusal may be thrown.
  bool apply(Batch& batch) { return apply(batch, ids_); }
  // As apply(batch), the batch's slot names numbered by ids (the parse's
  // numbers to interned ids, of the parse that made the batch).
  bool apply(Batch& batch, std::vector<std::uint32_t>& ids) {
    for (const std::string& name : batch.new_names) ids.push_back(detail::intern_slot_name(name));
    for (std::size_t i = 0; i < std::min<std::size_t>(batch.used, 2); ++i)
      fetch_ahead(batch.items[i]);
    for (std::size_t i = 0; i < batch.used; ++i) {
      ParsedItem& item = batch.items[i];
      if (i + 2 < batch.used) fetch_ahead(batch.items[i + 2]);
      if (const ParsedItem* next = i + 1 < batch.used ? &batch.items[i + 1] : nullptr;
          next != nullptr && !next->opens_file && file_ != nullptr)
        s_.fetch_name_place(*file_, next->class_id, next->name);
      if (item.opens_file) {
        file_ = &open_file(s_, item.head, files_opened_++, have_property_file_);
        continue;
      }
      if (file_ == nullptr) return false;
      // A name the file already holds under the class: add_record answers
      // that record and adds none.
      const std::size_t before = file_->order.size();
      Record& r = s_.add_record(*file_, item.class_id, item.name);
      if (file_->order.size() == before) return false;
      r.slots.reserve(item.slots.size());
      for (ParsedSlot& slot : item.slots) r.slots.set_id(ids[slot.name], std::move(slot.value));
      r.set_line_name(std::move(item.line_name));
      r.set_parents(std::move(item.parents));
    }
    return true;
  }

  // A batch was filled on another thread, each object's slots in a block
  // of their own: that memory is in no cache of this thread's, and the
  // blocks lie apart, where no walk the processor foresees leads. So while
  // one object is built, the name and first slots of the object two places
  // on are asked for (the rest of its slots follow as they are walked), and
  // the name table's place of the next one, whose name came a step before.
  static void fetch_ahead(const ParsedItem& item) {
    __builtin_prefetch(item.name.data());
    const char* slots = reinterpret_cast<const char*>(item.slots.data());
    const std::size_t bytes = std::min<std::size_t>(item.slots.size() * sizeof(ParsedSlot), 512);
    for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(slots + at);
  }

  // After the last batch: what build_store does with the kept parts.
  void finish(const Json* unit_type, const Json* projects) {
    if (unit_type != nullptr) s_.unit_type = int_of(*unit_type, "unit_type", "top level");
    if (projects != nullptr) {
      std::size_t i = 0;
      for (const Json& jp : array_of(*projects, "projects", "top level")) load_project(s_, jp, i++);
    }
  }

 private:
  Store& s_;
  File* file_ = nullptr;  // the file whose objects are being added
  std::size_t files_opened_ = 0;
  bool have_property_file_ = false;
  std::vector<std::uint32_t> ids_;  // interned ids, by the parse's numbers
};

// Where a parse hands its batches.
class BatchSink {
 public:
  virtual ~BatchSink() = default;
  // The batch the parse fills first.
  virtual Batch* first() = 0;
  // Hands batch over and gives the parse another to fill; false: stop.
  virtual bool hand(Batch*& batch) = 0;
  // Hands the parse's last batch; false: stop.
  virtual bool hand_last(Batch* batch) = 0;
  // At the '[' of a file's objects, the stream just past it, batch holding
  // the file's head: whether the parse reads the objects (Here), they were
  // handed to be parsed elsewhere and the stream stands at the list's ']'
  // (Elsewhere), or the parse stops.
  enum class Objects { Here, Elsewhere, Stop };
  virtual Objects objects(Batch*& /*batch*/, WindowStream& /*stream*/) { return Objects::Here; }
};

// Where the parse hands its batches: to the store's build on the same
// thread (hand applies each batch there and then), or to a thread that
// builds the store while the parse goes on, through a few batches in
// flight. The parse waits when they are all handed and not yet given back;
// the build waits when none is handed. Either side may stop the other.
class Handoff : public BatchSink {
 public:
  // With build, batches are applied as they are handed.
  explicit Handoff(StoreBuild* build) : build_(build) {
    // Room for every batch there will be: handing over and giving back
    // never allocate.
    made_.reserve(kInFlight);
    full_.reserve(kInFlight);
    free_.reserve(kInFlight);
  }

  // The parse's side.
  Batch* first() override {
    std::lock_guard lock(mutex_);
    return make();
  }
  bool hand(Batch*& batch) override {
    if (build_ != nullptr) {
      const bool taken = build_->apply(*batch);
      batch->clear();
      return taken;
    }
    std::unique_lock lock(mutex_);
    if (stopped_) return false;
    full_.push_back(batch);
    batch = nullptr;
    changed_.notify_all();
    changed_.wait(lock, [&] { return stopped_ || !free_.empty() || made_.size() < kInFlight; });
    if (stopped_) return false;
    if (free_.empty()) {
      batch = make();
    } else {
      batch = free_.back();
      free_.pop_back();
    }
    return true;
  }
  bool hand_last(Batch* batch) override {
    if (build_ != nullptr) return build_->apply(*batch);
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    full_.push_back(batch);
    changed_.notify_all();
    return true;
  }
  // The parse is over: nothing more is handed.
  void end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }

  // The build's side: the next batch handed, or null once the parse is over
  // and every batch handed was taken.
  Batch* take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_ || !full_.empty(); });
    if (full_.empty()) return nullptr;
    Batch* batch = full_.front();
    full_.erase(full_.begin());
    return batch;
  }
  void give_back(Batch* batch) {
    batch->clear();
    std::lock_guard lock(mutex_);
    free_.push_back(batch);
    changed_.notify_all();
  }
  // The build gives up: the parse stops at its next hand.
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  static constexpr std::size_t kInFlight = 4;

  Batch* make() {
    made_.push_back(std::make_unique<Batch>());
    return made_.back().get();
  }

  StoreBuild* build_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<Batch>> made_;
  std::vector<Batch*> full_;  // handed, in order
  std::vector<Batch*> free_;
  bool ended_ = false;
  bool stopped_ = false;
};

// Parses a report from RapidJSON's SAX events into batches for the store's
// build, with no tree at all for the files' objects and slots: the way of
// a well-formed report in the canonical layout. Only what is plainly right
// is taken; anything else (a key out of its usual place, a key twice, a
// slot of another form, a byte outside printable ASCII in a text, a NUL, a
// number that is not a plain one, a parse error) gives up, and the caller
// reads the text the other ways, which name the fault. A file's keys but
// "objects", "unit_type" and "projects" are kept as small trees for the
// build to check. The parse touches no shared state: it may run on a
// thread of its own.
class ReportParse : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ReportParse> {
 public:
  // objects_only: the text is a list of a file's objects alone (a run of
  // them cut from a report), not a report.
  ReportParse(BatchSink& handoff, WindowStream& stream, bool objects_only = false)
      : handoff_(handoff), stream_(stream), batch_(handoff.first()), objects_only_(objects_only) {}

  // After the parse: whether the text was a whole report of the fast
  // way's layout, with the last batch handed.
  bool finish() { return state_ == State::Done && handoff_.hand_last(batch_); }
  // The kept parts, once finish() said yes.
  const Json* unit_type() const { return (top_seen_ & kUnitType) ? &unit_type_ : nullptr; }
  const Json* projects() const { return (top_seen_ & kProjects) ? &projects_ : nullptr; }

  bool Null() { return capturing() && put(Json(nullptr)); }
  bool Bool(bool b) { return capturing() && put(Json(b)); }
  bool Int(int) { return false; }  // numbers come as their texts
  bool Uint(unsigned) { return false; }
  bool Int64(std::int64_t) { return false; }
  bool Uint64(std::uint64_t) { return false; }
  bool Double(double) { return false; }

  bool RawNumber(const char* text, rapidjson::SizeType size, bool /*copy*/) {
    const std::string_view t(text, size);
    if (capturing()) {
      std::optional<Json> v = json_number(t);
      return v && put(std::move(*v));
    }
    switch (expect_) {
      case Expect::Class: {
        std::optional<std::uint64_t> id = plain_unsigned(t);
        if (!id || *id > ULONG_MAX || !detail::known_class(static_cast<unsigned long>(*id)))
          return false;
        class_id_ = static_cast<unsigned long>(*id);
        return took(Member::Class);
      }
      case Expect::SlotNumber: {
        std::optional<double> v = slot_number(t);
        if (!v) return false;
        value_.number = *v;
        return took(Member::Number);
      }
      default:
        return false;
    }
  }

  bool String(const char* text, rapidjson::SizeType size, bool /*copy*/) {
    if (!plain_text(text, size)) return false;
    if (capturing()) return put(Json(std::string(text, size)));
    switch (expect_) {
      case Expect::Name:
        if (size == 0) return false;
        item_->name.assign(text, size);
        return took(Member::Name);
      case Expect::LineName:
        item_->line_name.assign(text, size);
        return took(Member::LineName);
      case Expect::Units:
        value_.text.assign(text, size);
        return took(Member::Units);
      case Expect::SlotNumber:
        for (const auto& [special, number] : kSpecialNumbers) {
          if (std::string_view(text, size) != special) continue;
          value_.number = number;
          return took(Member::Number);
        }
        return false;
      case Expect::Text:
        value_.kind = SlotValue::Kind::Text;
        value_.text.assign(text, size);
        return took(Member::Text);
      case Expect::None:
        if (state_ == State::Parents) {
          item_->parents.emplace_back(text, size);
          return true;
        }
        if (state_ == State::List) {
          value_.list.emplace_back(text, size);
          return true;
        }
        return false;
      default:
        return false;
    }
  }

  bool Key(const char* text, rapidjson::SizeType size, bool /*copy*/) {
    if (!plain_text(text, size)) return false;
    const std::string_view key(text, size);
    if (capturing()) {
      Json& object = *capture_.back();
      if (object.contains(std::string(key))) return false;
      capture_key_.assign(text, size);
      return true;
    }
    switch (state_) {
      case State::Top:
        if (is(key, "unit_type")) return seen(top_seen_, kUnitType) && capture(unit_type_);
        if (is(key, "projects")) return seen(top_seen_, kProjects) && capture(projects_);
        if (is(key, "files")) return seen(top_seen_, kFiles) && expect(Expect::Files);
        return false;
      case State::File:
        if (file_open_) return false;  // a key after "objects"
        if (is(key, "objects")) return expect(Expect::Objects);
        if (file_head_.contains(std::string(key))) return false;
        return capture(file_head_[std::string(key)]);
      case State::Object:
        if (is(key, "class")) return expect(Expect::Class);
        if (is(key, "name")) return expect(Expect::Name);
        if (is(key, "line_name")) return expect(Expect::LineName);
        if (is(key, "parents")) return expect(Expect::Parents);
        if (is(key, "slots")) return expect(Expect::Slots);
        return false;
      case State::Slots:
        if (size == 0) return false;
        slot_name_ = slot_names_.id(key, *batch_);
        // A slot twice in the object.
        if (slot_names_.seen_in(slot_name_, record_number_)) return false;
        return expect(Expect::Slot);
      case State::Slot:
        if (is(key, "number")) return expect(Expect::SlotNumber);
        if (is(key, "units")) return expect(Expect::Units);
        if (is(key, "text")) return expect(Expect::Text);
        if (is(key, "list")) return expect(Expect::List);
        return false;
      default:
        return false;
    }
  }

  bool StartObject() {
    stream_.settle();
    if (capturing()) return open(Json::object());
    switch (state_) {
      case State::Start:
        if (objects_only_) return false;
        state_ = State::Top;
        return true;
      case State::Files:
        file_head_ = Json::object();
        file_open_ = false;
        state_ = State::File;
        return true;
      case State::Objects:
        members_ = 0;
        item_ = &batch_->next();
        ++record_number_;
        state_ = State::Object;
        return true;
      case State::Object:
        if (expect_ != Expect::Slots || !has(Member::Class) || !has(Member::Name)) return false;
        expect_ = Expect::None;
        state_ = State::Slots;
        return true;
      case State::Slots:
        if (expect_ != Expect::Slot) return false;
        expect_ = Expect::None;
        slot_members_ = 0;
        value_ = SlotValue{};
        state_ = State::Slot;
        return true;
      default:
        return false;
    }
  }

  bool EndObject(rapidjson::SizeType /*members*/) {
    stream_.settle();
    if (capturing()) return close();
    switch (state_) {
      case State::Top:
        state_ = State::Done;
        return true;
      case State::File:
        if (!file_open_) open_file_head();
        state_ = State::Files;
        return true;
      case State::Object:
        if (!has(Member::Class) || !has(Member::Name)) return false;
        item_->class_id = class_id_;
        item_ = nullptr;
        state_ = State::Objects;
        // Between objects: a full batch goes to the build.
        return !batch_->full() || handoff_.hand(batch_);
      case State::Slots:
        state_ = State::Object;
        members_ |= bit(Member::Slots);
        return true;
      case State::Slot:
        return end_slot();
      default:
        return false;
    }
  }

  bool StartArray() {
    stream_.settle();
    if (capturing()) return open(Json::array());
    if (objects_only_ && state_ == State::Start) {
      state_ = State::Objects;
      return true;
    }
    switch (expect_) {
      case Expect::Files:
        state_ = State::Files;
        break;
      case Expect::Objects:
        open_file_head();
        if (handoff_.objects(batch_, stream_) == BatchSink::Objects::Stop) return false;
        state_ = State::Objects;
        break;
      case Expect::Parents:
        state_ = State::Parents;
        break;
      case Expect::List:
        value_.kind = SlotValue::Kind::List;
        state_ = State::List;
        break;
      default:
        return false;
    }
    expect_ = Expect::None;
    return true;
  }

  bool EndArray(rapidjson::SizeType /*elements*/) {
    stream_.settle();
    if (capturing()) return close();
    switch (state_) {
      case State::Files:
        state_ = State::Top;
        return true;
      case State::Objects:
        state_ = objects_only_ ? State::Done : State::File;
        return true;
      case State::Parents:
        state_ = State::Object;
        return took(Member::Parents);
      case State::List:
        state_ = State::Slot;
        return took(Member::List);
      default:
        return false;
    }
  }

 private:
  enum class State { Start, Top, Files, File, Objects, Object, Parents, Slots, Slot, List, Done };
  enum class Expect {
    None,
    Files,
    Objects,
    Class,
    Name,
    LineName,
    Parents,
    Slots,
    Slot,
    SlotNumber,
    Units,
    Text,
    List
  };
  enum class Member { Class, Name, LineName, Parents, Slots, Number, Units, Text, List };
  static unsigned bit(Member m) { return 1u << static_cast<unsigned>(m); }
  static constexpr unsigned kUnitType = 1, kProjects = 2, kFiles = 4;  // top-level keys seen

  // Slot names as read, numbered by the parse in the order they are first
  // met (the order the build interns them in, which the checked way keeps
  // too). A report names the same few slots again and again: each name has
  // one place of a small table, found from its length and its first and
  // last eight bytes, and a name met there is taken when its text is the
  // same; any other is looked up among every name met, and a name met for
  // the first time is listed in the batch.
  class ParsedNames {
   public:
    std::uint32_t id(std::string_view name, Batch& batch) {
      Entry& e = entries_[place(name)];
      if (e.known && e.text == name) return e.id;
      if (auto it = ids_.find(name); it != ids_.end()) {
        e.id = it->second;
      } else {
        e.id = static_cast<std::uint32_t>(ids_.size());
        ids_.emplace(texts_.emplace_back(name), e.id);
        batch.new_names.emplace_back(name);
        last_record_.push_back(0);
      }
      e.text.assign(name);
      e.known = true;
      return e.id;
    }
    // Whether the name was met before in the object numbered record (and
    // marks it met there).
    bool seen_in(std::uint32_t id, std::uint64_t record) {
      if (last_record_[id] == record) return true;
      last_record_[id] = record;
      return false;
    }

   private:
    static constexpr std::size_t kPlaces = 256;
    static std::uint64_t eight(const char* p, std::size_t n) {
      std::uint64_t w = 0;
      std::memcpy(&w, p, std::min<std::size_t>(n, sizeof w));
      return w;
    }
    static std::size_t place(std::string_view name) {
      const std::size_t n = name.size();
      const std::uint64_t first = eight(name.data(), n);
      const std::uint64_t last = n > 8 ? eight(name.data() + n - 8, 8) : 0;
      const std::uint64_t h = (first * 0x9E3779B97F4A7C15ULL) ^ (last * 0xC2B2AE3D27D4EB4FULL) ^
                              (n * 0x165667B19E3779F9ULL);
      return static_cast<std::size_t>(h >> 56) % kPlaces;
    }
    struct Entry {
      std::string text;
      std::uint32_t id = 0;
      bool known = false;
    };
    std::array<Entry, kPlaces> entries_;
    std::deque<std::string> texts_;  // every name met, where they stay
    absl::flat_hash_map<std::string_view, std::uint32_t> ids_;
    std::vector<std::uint64_t> last_record_;  // by number: the object it was last met in
  };

  // Whether a key is the word: its length first, then its bytes (a compare
  // of a known length, which the compiler does inline).
  template <std::size_t N>
  static bool is(std::string_view key, const char (&word)[N]) {
    return key.size() == N - 1 && std::memcmp(key.data(), word, N - 1) == 0;
  }

  // Texts the fast way takes: no NUL and nothing outside printable ASCII
  // but tab (the checked way decides the rest). Eight bytes are looked at
  // together; only a group with a byte below 0x20 or from 0x7F on is looked
  // at byte by byte.
  static bool plain_text(const char* text, std::size_t size) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, text + i, sizeof w);
      const std::uint64_t del = w ^ (kOnes * 0x7F);
      if ((((w - kOnes * 0x20) & ~w) | w | ((del - kOnes) & ~del)) & kHighs) break;
    }
    for (; i < size; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x7F || (c < 0x20 && c != '\t')) return false;
    }
    return true;
  }

  static bool integer_text(std::string_view t) {
    return t.find_first_of(".eE") == std::string_view::npos;
  }

  static std::optional<std::uint64_t> plain_unsigned(std::string_view t) {
    if (t.empty() || t[0] == '-' || !integer_text(t)) return std::nullopt;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
  }

  // A number text as the library's parser reads it: a whole number that
  // fits 64 bits as one, anything else as a double (none when it does not
  // fit one).
  static std::optional<Json> json_number(std::string_view t) {
    if (integer_text(t)) {
      if (t[0] == '-') {
        std::int64_t v = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec == std::errc() && end == t.data() + t.size()) return Json(v);
      } else if (std::optional<std::uint64_t> v = plain_unsigned(t)) {
        return Json(*v);
      }
    }
    std::optional<double> d = text_double(t);
    if (!d) return std::nullopt;
    return Json(*d);
  }

  static std::optional<double> slot_number(std::string_view t) {
    std::optional<Json> v = json_number(t);
    if (!v) return std::nullopt;
    return v->get<double>();
  }

  // The C library's reading of a number is the exact one, and so is
  // from_chars': the same double either way. Only a text from_chars does not
  // take whole (too large, too small, too long) is read by strtod.
  static std::optional<double> text_double(std::string_view t) {
    char buffer[64];
    if (t.size() >= sizeof buffer) return std::nullopt;
    double quick = 0;
    const auto [at, ec] = std::from_chars(t.data(), t.data() + t.size(), quick);
    if (ec == std::errc() && at == t.data() + t.size()) {
      if (!std::isfinite(quick)) return std::nullopt;
      return quick;
    }
    t.copy(buffer, t.size());
    buffer[t.size()] = '\0';
    char* end = nullptr;
    const double v = std::strtod(buffer, &end);
    if (end != buffer + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
  }

  bool capturing() const { return !capture_.empty() || capture_root_ != nullptr; }
  bool seen(unsigned& mask, unsigned b) {
    if (mask & b) return false;
    mask |= b;
    return true;
  }
  bool expect(Expect e) {
    expect_ = e;
    return true;
  }
  bool has(Member m) const { return (members_ & bit(m)) != 0; }
  // A member of the object or slot being read, taken once.
  bool took(Member m) {
    expect_ = Expect::None;
    unsigned& mask = state_ == State::Slot ? slot_members_ : members_;
    return seen(mask, bit(m));
  }

  // The next value, whole, goes to target as a tree.
  bool capture(Json& target) {
    capture_root_ = &target;
    return true;
  }
  Json* capture_slot() {
    if (capture_.empty()) return capture_root_;
    Json& parent = *capture_.back();
    if (parent.is_array()) {
      parent.push_back(Json());
      return &parent.back();
    }
    return &parent[capture_key_];
  }
  bool put(Json&& v) {
    *capture_slot() = std::move(v);
    if (capture_.empty()) capture_root_ = nullptr;
    return true;
  }
  bool open(Json&& container) {
    if (capture_.size() >= kMaxDepth) return false;
    Json* slot = capture_slot();
    *slot = std::move(container);
    capture_.push_back(slot);
    return true;
  }
  bool close() {
    capture_.pop_back();
    if (capture_.empty()) capture_root_ = nullptr;
    return true;
  }

  void open_file_head() {
    ParsedItem& item = batch_->next();
    item.opens_file = true;
    item.head = std::move(file_head_);
    file_head_ = Json();
    file_open_ = true;
  }
  bool end_slot() {
    const bool number = (slot_members_ & bit(Member::Number)) != 0;
    const bool units = (slot_members_ & bit(Member::Units)) != 0;
    const unsigned others = slot_members_ & ~(bit(Member::Number) | bit(Member::Units));
    if (number) {
      if (others != 0) return false;
      value_.kind = SlotValue::Kind::Number;
    } else if (units || (others != bit(Member::Text) && others != bit(Member::List))) {
      return false;
    }
    item_->slots.push_back(ParsedSlot{slot_name_, std::move(value_)});
    state_ = State::Slots;
    return true;
  }

  BatchSink& handoff_;
  WindowStream& stream_;
  Batch* batch_;  // the one being filled
  bool objects_only_;
  State state_ = State::Start;
  Expect expect_ = Expect::None;
  unsigned top_seen_ = 0;
  Json unit_type_;
  Json projects_;
  Json file_head_;
  bool file_open_ = false;  // the file being read was handed (its "objects" began)
  // The object being read.
  unsigned members_ = 0;
  unsigned long class_id_ = 0;
  ParsedItem* item_ = nullptr;
  std::uint64_t record_number_ = 0;  // of the objects read, counted from 1
  // The slot being read.
  unsigned slot_members_ = 0;
  ParsedNames slot_names_;
  std::uint32_t slot_name_ = 0;
  SlotValue value_;
  // A value being kept as a tree: where it goes, and its open containers.
  Json* capture_root_ = nullptr;
  std::vector<Json*> capture_;
  std::string capture_key_;
};

// A report read by several threads: one reads the text and parses all of
// it but the files' objects, which it cuts into runs (WindowStream::
// cut_list) for a few others to parse, while the calling thread builds the
// store. Everything is handed over as units, in the order of the text: a
// unit of batches the reading thread parsed itself (a file's head, the
// objects of a list it did not cut), or a run of objects and, once parsed,
// its batches. The units in flight are a ring of fixed size: the reading
// thread waits when it is full, each parsing thread takes the next run
// not yet taken, and the build takes the units in order, each once it is
// parsed. A run is parsed with slot names numbered afresh; the build
// interns them in the order met, so in the order of the text.
class ChunkedLoad : public BatchSink {
 public:
  // Bytes of objects in a run: a few hundred records.
  static constexpr std::size_t kRun = std::size_t{128} << 10;

  struct Unit {
    enum class State { Filling, Waiting, Parsing, Done, Failed };
    State state = State::Filling;
    bool run = false;      // a run of objects, else the reading thread's batches
    std::string text;      // of a run: "[" + its objects + "]", then Window::kSlack NUL bytes
    std::size_t size = 0;  // of the run's text without them
    std::vector<std::unique_ptr<Batch>> batches;
    std::size_t used = 0;
    std::exception_ptr error;  // of a Failed run, if one was thrown

    Batch* add_batch() {
      if (used == batches.size()) batches.push_back(std::make_unique<Batch>());
      Batch* batch = batches[used++].get();
      batch->clear();
      return batch;
    }
  };

  explicit ChunkedLoad(unsigned parsers) : ring_(std::size_t{parsers} + 2) {}

  // The reading thread's side (BatchSink).
  Batch* first() override {
    own_ = claim();
    return own_ != nullptr ? own_->add_batch() : nullptr;
  }
  bool hand(Batch*& batch) override {
    publish(own_, Unit::State::Done);
    own_ = claim();
    if (own_ == nullptr) return false;
    batch = own_->add_batch();
    return true;
  }
  bool hand_last(Batch* /*batch*/) override {
    publish(own_, Unit::State::Done);
    own_ = nullptr;
    std::lock_guard lock(mutex_);
    return !stopped_;
  }
  Objects objects(Batch*& batch, WindowStream& stream) override {
    // The file's head goes first.
    publish(own_, Unit::State::Done);
    own_ = nullptr;
    const WindowStream::Cut cut = stream.cut_list(kRun, [&](const char* begin, const char* end) {
      Unit* unit = claim();
      if (unit == nullptr) return false;
      unit->run = true;
      unit->text.reserve(static_cast<std::size_t>(end - begin) + 2 + Window::kSlack);
      unit->text.assign(1, '[');
      unit->text.append(begin, end);
      unit->text.push_back(']');
      unit->size = unit->text.size();
      unit->text.append(Window::kSlack, '\0');
      publish(unit, Unit::State::Waiting);
      return true;
    });
    own_ = claim();
    if (own_ == nullptr || cut == WindowStream::Cut::Failed) return Objects::Stop;
    batch = own_->add_batch();
    return cut == WindowStream::Cut::Done ? Objects::Elsewhere : Objects::Here;
  }
  // The reading thread is done: nothing more is handed.
  void end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }

  // A parsing thread's work: runs, in order, until there are no more.
  void parse_runs() {
    while (Unit* unit = next_run()) {
      bool parsed = false;
      std::exception_ptr error;
      try {
        parsed = parse_run(*unit);
      } catch (...) {
        error = std::current_exception();
      }
      std::lock_guard lock(mutex_);
      unit->error = error;
      unit->state = parsed ? Unit::State::Done : Unit::State::Failed;
      changed_.notify_all();
    }
  }

  // The build's side: the next unit, once parsed; null once the reading
  // thread is done and every unit was taken.
  Unit* next_unit() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      if (built_ < pushed_) {
        const Unit::State st = at(built_).state;
        return st == Unit::State::Done || st == Unit::State::Failed;
      }
      return ended_;
    });
    return built_ < pushed_ ? &at(built_) : nullptr;
  }
  void built_unit() {
    std::lock_guard lock(mutex_);
    ++built_;
    changed_.notify_all();
  }
  // Every thread stops at its next step.
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  // A run's batches: kept in its unit.
  class RunSink : public BatchSink {
   public:
    RunSink(Unit& unit, ChunkedLoad& load) : unit_(unit), load_(load) {}
    Batch* first() override { return unit_.add_batch(); }
    bool hand(Batch*& batch) override {
      if (load_.stopping()) return false;
      batch = unit_.add_batch();
      return true;
    }
    bool hand_last(Batch* /*batch*/) override { return true; }

   private:
    Unit& unit_;
    ChunkedLoad& load_;
  };

  bool parse_run(Unit& unit) {
    Window window(unit.text, unit.size);  // parsed where it is
    WindowStream stream(window);
    RunSink sink(unit, *this);
    ReportParse parse(sink, stream, true);
    rapidjson::Reader reader;
    constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;
    return !reader.Parse<kFlags>(stream, parse).IsError() && !window.cut() && parse.finish();
  }

  Unit& at(std::size_t n) { return ring_[n % ring_.size()]; }
  bool stopping() {
    std::lock_guard lock(mutex_);
    return stopped_;
  }
  // The next place of the ring for the reading thread to fill, once the
  // build has taken what was there; null once stopped.
  Unit* claim() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || pushed_ - built_ < ring_.size(); });
    if (stopped_) return nullptr;
    Unit& unit = at(pushed_);
    unit.state = Unit::State::Filling;
    unit.run = false;
    unit.text.clear();
    unit.used = 0;
    unit.error = nullptr;
    return &unit;
  }
  void publish(Unit* unit, Unit::State state) {
    if (unit == nullptr) return;
    std::lock_guard lock(mutex_);
    unit->state = state;
    ++pushed_;
    changed_.notify_all();
  }
  // The next run to parse (the reading thread's own units passed over);
  // null once there will be none.
  Unit* next_run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      // Units before built_ are done with (and their places may hold
      // others by now).
      parse_next_ = std::max(parse_next_, built_);
      while (parse_next_ < pushed_ && !at(parse_next_).run) ++parse_next_;
      if (stopped_) return nullptr;
      if (parse_next_ < pushed_) break;
      if (ended_) return nullptr;
      changed_.wait(lock);
    }
    Unit& unit = at(parse_next_++);
    unit.state = Unit::State::Parsing;
    return &unit;
  }

  std::vector<Unit> ring_;
  Unit* own_ = nullptr;  // the reading thread's, being filled
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t pushed_ = 0;      // units handed, counted from the first
  std::size_t parse_next_ = 0;  // the next unit a parsing thread looks at
  std::size_t built_ = 0;       // units the build is done with
  bool ended_ = false;
  bool stopped_ = false;
};

detail::LoadTuning g_load_tuning;

unsigned usable_cores();

// Whether the store's build goes on a thread of its own beside the parse:
// on a machine of two cores or more, for a text longer than one window
// (a small one is read before a thread would have started).
bool build_beside(const Window& window) {
  switch (g_load_tuning.build_thread) {
    case detail::LoadTuning::Thread::Never:
      return false;
    case detail::LoadTuning::Thread::Always:
      return true;
    case detail::LoadTuning::Thread::Auto:
      break;
  }
  return window.more() && usable_cores() >= 2;
}

// Threads that parse the files' objects in runs beside the one reading the
// text, when the store is built beside the parse: on four cores or more,
// one per core but the reading and the building ones, at most 4 (the build
// is the slower side by then).
unsigned run_parsers() {
  if (g_load_tuning.run_parsers >= 0) return static_cast<unsigned>(g_load_tuning.run_parsers);
  const unsigned cores = usable_cores();
  return cores >= 4 ? std::min(cores - 2, 4u) : 0;
}

// The parse of a report into batches for build; whether it was a whole
// report of the fast way's layout, every batch handed.
//
// The reader parses in place, with its recursive parser: so it never uses
// its internal stack, whose first growth does arithmetic on a null
// pointer. The nesting it follows is bounded: the handler stops at the
// first container out of the report's layout, and kept trees stop at
// kMaxDepth.
bool parse_report(Window& window, BatchSink& handoff, const Json*& unit_type, const Json*& projects,
                  std::optional<ReportParse>& parse) {
  WindowStream stream(window);
  parse.emplace(handoff, stream);
  rapidjson::Reader reader;
  constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;
  if (reader.Parse<kFlags>(stream, *parse).IsError() || window.cut() || !parse->finish())
    return false;
  unit_type = parse->unit_type();
  projects = parse->projects();
  return true;
}

// The store of a well-formed report read the fast way, the text read in
// pieces; none when the text must be read another way. The text is parsed
// on one thread and the store built on the calling one, batch by batch as
// the parse hands them over, when build_beside says so; else both on the
// calling thread. Only the calling thread touches the store (and the
// interned names). An exception the parse's thread met (a read that
// failed, memory that ran out) is thrown again here once it has ended.
std::optional<Store> load_fast(const JsonReader& read) {
  try {
    Window window(read);
    window.fill_up();
    Store s;
    StoreBuild build(s);
    const Json* unit_type = nullptr;
    const Json* projects = nullptr;
    std::optional<ReportParse> parse;
    const auto on_this_thread = [&]() -> std::optional<Store> {
      Handoff handoff(&build);
      if (!parse_report(window, handoff, unit_type, projects, parse)) return std::nullopt;
      build.finish(unit_type, projects);
      return std::move(s);
    };
    if (!build_beside(window)) return on_this_thread();
    if (const unsigned parsers = run_parsers(); parsers > 0) {
      ChunkedLoad load(parsers);
      std::vector<std::thread> threads;
      bool parsed = false;
      std::exception_ptr parse_error;
      try {
        for (unsigned i = 0; i < parsers; ++i) threads.emplace_back([&] { load.parse_runs(); });
        // The reading thread last: until it starts, the window is untouched.
        threads.emplace_back([&] {
          try {
            parsed = parse_report(window, load, unit_type, projects, parse);
          } catch (...) {
            parse_error = std::current_exception();
          }
          load.end();
        });
      } catch (const std::system_error&) {
        load.stop();
        load.end();
        for (std::thread& t : threads) t.join();
        return on_this_thread();
      }
      bool built = true;
      std::exception_ptr build_error;
      std::vector<std::uint32_t> own_ids;  // of the reading thread's parse
      std::vector<std::uint32_t> run_ids;  // of the run being built
      while (ChunkedLoad::Unit* unit = load.next_unit()) {
        if (unit->state == ChunkedLoad::Unit::State::Failed) {
          build_error = unit->error;
          built = false;
        } else {
          try {
            if (unit->run) run_ids.clear();
            std::vector<std::uint32_t>& ids = unit->run ? run_ids : own_ids;
            for (std::size_t i = 0; built && i < unit->used; ++i)
              built = build.apply(*unit->batches[i], ids);
          } catch (...) {
            build_error = std::current_exception();
            built = false;
          }
        }
        load.built_unit();
        if (!built) {
          load.stop();
          break;
        }
      }
      for (std::thread& t : threads) t.join();
      if (parse_error) std::rethrow_exception(parse_error);
      if (build_error) std::rethrow_exception(build_error);
      if (!parsed || !built) return std::nullopt;
      build.finish(unit_type, projects);
      return s;
    }
    Handoff handoff(nullptr);
    bool parsed = false;
    std::exception_ptr parse_error;
    std::thread parser;
    try {
      parser = std::thread([&] {
        try {
          parsed = parse_report(window, handoff, unit_type, projects, parse);
        } catch (...) {
          parse_error = std::current_exception();
        }
        handoff.end();
      });
    } catch (const std::system_error&) {
      // No thread to be had: the same load on this one.
      return on_this_thread();
    }
    bool built = true;
    std::exception_ptr build_error;
    while (Batch* batch = handoff.take()) {
      try {
        built = build.apply(*batch);
      } catch (...) {
        build_error = std::current_exception();
        built = false;
      }
      handoff.give_back(batch);
      if (!built) {
        handoff.stop();
        break;
      }
    }
    parser.join();
    if (parse_error) std::rethrow_exception(parse_error);
    if (build_error) std::rethrow_exception(build_error);
    if (!parsed || !built) return std::nullopt;
    build.finish(unit_type, projects);
    return s;
  } catch (const Refusal&) {
  } catch (const Json::exception&) {
  }
  return std::nullopt;
}

// The pieces of a text in memory.
JsonReader text_reader(const std::string& text, std::size_t& at) {
  return [&text, &at](char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, text.size() - at);
    std::memcpy(buffer, text.data() + at, n);
    at += n;
    return n;
  };
}

// The other ways, on the whole text: as it is parsed, else checked.
// The library's parser takes a NUL byte for the end of the text: one it
// reached so, after a whole document, is refused with its place, as
// whatever follows it was never read.
std::optional<LoadError> load_whole(const std::string& text, const std::string& source) {
  const std::size_t nul = text.find('\0');
  const auto take = [&](Store&& fresh) -> std::optional<LoadError> {
    if (nul != std::string::npos)
      return LoadError{text_position(text, nul + 1),
                       source + " is not valid JSON: a NUL byte after the document"};
    detail::replace_store(std::move(fresh));
    return std::nullopt;
  };
  if (std::optional<Store> fresh = load_streaming(text)) return take(std::move(*fresh));
  try {
    return take(build_store(parse_document(text, source)));
  } catch (const Refusal& r) {
    return LoadError{r.place, r.message};
  }
}

// ---------------------------------------------------------------------------
// Saving

// The text a printer makes, bytes added at its end. Its own buffer, not a
// std::string: the structure of the document is written in runs of a few
// bytes, and here each is a copy into room already made, inline. Memory
// the text does not reach is never touched.
class PrintBuffer {
 public:
  PrintBuffer() = default;
  PrintBuffer(const PrintBuffer&) = delete;
  PrintBuffer& operator=(const PrintBuffer&) = delete;

  std::string_view text() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  void reserve(std::size_t bytes) {
    if (bytes > capacity_) reallocate(bytes);
  }
  // Room for n more bytes at the end; done(end) then takes the bytes
  // written there up to end.
  char* room(std::size_t n) {
    if (capacity_ - size_ < n) grow(n);
    return data_.get() + size_;
  }
  void done(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  void append(const char* bytes, std::size_t n) {
    if (n == 0) return;
    std::memcpy(room(n), bytes, n);
    size_ += n;
  }
  void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }
  void put(char c) {
    *room(1) = c;
    ++size_;
  }

 private:
  void grow(std::size_t n) { reallocate(std::max({capacity_ * 2, size_ + n, std::size_t{4096}})); }
  void reallocate(std::size_t capacity) {
    std::unique_ptr<char[]> larger(new char[capacity]);
    if (size_ != 0) std::memcpy(larger.get(), data_.get(), size_);
    data_ = std::move(larger);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The serializer's output into a print buffer.
class PrintBufferOutput : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit PrintBufferOutput(PrintBuffer& out) : out_(out) {}
  void write_character(char c) override { out_.put(c); }
  void write_characters(const char* s, std::size_t length) override { out_.append(s, length); }

 private:
  PrintBuffer& out_;
};

// Writes the document as the library's pretty printer (indent 2) writes
// the whole tree, without building the tree: the structure and plain texts
// are written here, numbers by the library's own conversions, and every
// other text goes through the library's serializer. Texts are bytes to the store; one that is not
// UTF-8 is written with replacement characters rather than making the save fail.
//
// With a writer, the text is handed to it in pieces at element boundaries,
// each a little over kPiece bytes, and the buffer is reused: the whole text
// never exists at once. After the writer refuses a piece, nothing more is
// given to it. Without one, the text stays in the printer (text()).
class Printer {
 public:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;

  explicit Printer(const JsonWriter* writer = nullptr)
      : serializer_(std::make_shared<PrintBufferOutput>(out_), ' ', Json::error_handler_t::replace),
        writer_(writer) {}

  // Room for so many bytes of text before the buffer grows.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }
  // What the printer holds (with a writer: what it has not handed over).
  std::string_view text() const { return out_.text(); }
  void clear() { out_.clear(); }

  // Hands what is left to the writer; whether every piece was taken.
  bool finish() {
    hand_over();
    return !refused_;
  }

  // Starts again as a printer of elements of a container open at depth
  // (the document's own object is depth 1), nothing yet written in it
  // (first) or some: for a run of a container's elements formatted apart
  // from the rest of the document, into a text of its own.
  void resume(std::size_t depth, bool first) {
    open_.assign(depth, 0);
    if (depth != 0) open_.back() = first ? 1 : 0;
    after_key_ = false;
  }
  std::size_t depth() const { return open_.size(); }
  // Elements of the innermost open container formatted apart, as resume()
  // makes them: what this printer holds is handed to the writer, then the
  // text, in pieces of at most kPiece bytes. The container then holds
  // elements. Whether the writer took every piece.
  bool pass(std::string_view elements) {
    hand_over();
    for (std::size_t at = 0; at < elements.size() && !refused_; at += kPiece) {
      const std::size_t size = std::min(kPiece, elements.size() - at);
      if (!(*writer_)(elements.data() + at, size)) refused_ = true;
    }
    if (!elements.empty() && !open_.empty()) open_.back() = 0;
    return !refused_;
  }

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view k) {
    item();
    quoted(k, ": ");
    after_key_ = true;
  }
  void text(std::string_view v) {
    value();
    quoted(v);
  }
  // Whole numbers as the serializer writes them (plain decimal), and
  // doubles by the serializer's own shortest round-trip conversion, without
  // building a JSON value for each.
  template <typename Number>
  void number(Number v) {
    value();
    constexpr std::size_t kDigits = 64;
    char* at = out_.room(kDigits);
    if constexpr (std::is_integral_v<Number>)
      out_.done(std::to_chars(at, at + kDigits, v).ptr);
    else
      out_.done(nlohmann::detail::to_chars(at, at + kDigits, static_cast<double>(v)));
  }
  void line_end() { out_.put('\n'); }
  void boolean(bool v) {
    value();
    out_.append(v ? std::string_view("true") : std::string_view("false"));
  }
  // A slot's number; those JSON cannot hold as the texts that stand for
  // them.
  void slot_number(double v) {
    if (std::isfinite(v)) return number(v);
    text(std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf");
  }
  void texts(const std::vector<std::string>& items) {
    begin_array();
    for (const std::string& item : items) text(item);
    end_array();
  }

 private:
  void value() {
    if (!after_key_) item();
    after_key_ = false;
  }
  void item() {
    if (writer_ != nullptr && out_.size() >= kPiece) hand_over();
    if (open_.empty()) return;
    const bool first = open_.back() != 0;
    open_.back() = 0;
    line(first ? 1 : 0);
  }
  void newline() { line(1); }
  // A comma (from 0) or not (from 1), the line end and the indentation of
  // the open containers.
  void line(std::size_t from) {
    const std::size_t indent = 2 * open_.size();
    if (indent + 2 > sizeof kLine - 1) {
      if (from == 0) out_.put(',');
      out_.put('\n');
      char* at = out_.room(indent);
      std::memset(at, ' ', indent);
      out_.done(at + indent);
      return;
    }
    out_.append(kLine + from, 2 - from + indent);
  }
  void open(char c) {
    value();
    out_.put(c);
    open_.push_back(1);
  }
  void close(char c) {
    const bool empty = open_.back() != 0;
    open_.pop_back();
    if (!empty) newline();
    out_.put(c);
  }
  // Printable ASCII other than the quote and the backslash is written as
  // it is, as the serializer would; anything else goes through it.
  // The text quoted, then after (a short text).
  void quoted(std::string_view t, std::string_view after = {}) {
    for (const char c : t) {
      if (!kPlain[static_cast<unsigned char>(c)]) {
        serializer_.dump(Json(std::string(t)), false, false, 0, 0);
        out_.append(after);
        return;
      }
    }
    char* at = out_.room(t.size() + 2 + after.size());
    *at++ = '"';
    if (!t.empty()) std::memcpy(at, t.data(), t.size());
    at += t.size();
    *at++ = '"';
    if (!after.empty()) std::memcpy(at, after.data(), after.size());
    out_.done(at + after.size());
  }

  static constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return plain;
  }();

  void hand_over() {
    if (writer_ == nullptr || out_.empty()) return;
    if (!refused_ && !(*writer_)(out_.text().data(), out_.size())) refused_ = true;
    out_.clear();
  }

  // A comma, a line end and the indentation of the usual depths.
  static constexpr char kLine[] =
      ",\n                                                                "
      "                                                                ";

  PrintBuffer out_;
  nlohmann::detail::serializer<Json> serializer_;
  std::vector<char> open_;  // per open container: nothing written in it yet
  bool after_key_ = false;
  const JsonWriter* writer_;
  bool refused_ = false;
};

void print_slot(Printer& p, const detail::SlotView& v) {
  p.begin_object();
  switch (v.kind()) {
    case SlotValue::Kind::Number:
      p.key("number");
      p.slot_number(v.number());
      if (!v.text().empty()) {
        p.key("units");
        p.text(v.text());
      }
      break;
    case SlotValue::Kind::Text:
      p.key("text");
      p.text(v.text());
      break;
    case SlotValue::Kind::List:
      p.key("list");
      p.texts(v.list());
      break;
  }
  p.end_object();
}

void print_record(Printer& p, const Record& r,
                  std::vector<const detail::SlotTable::Entry*>& sorted) {
  p.begin_object();
  p.key("class");
  p.number(r.class_id);
  p.key("name");
  p.text(r.name);
  if (!r.line_name().empty()) {
    p.key("line_name");
    p.text(r.line_name());
  }
  if (!r.parents().empty()) {
    p.key("parents");
    p.texts(r.parents());
  }
  r.slots.sorted_by_name(sorted);
  p.key("slots");
  p.begin_object();
  for (const auto* entry : sorted) {
    p.key(entry->name_text());
    print_slot(p, r.slots.view(*entry));
  }
  p.end_object();
  p.end_object();
}

// A file up to the opening of its "objects" array, and from its close.
void print_file_head(Printer& p, const File& f) {
  p.begin_object();
  p.key("path");
  p.text(f.path);
  p.key("user_instance");
  p.number(f.user_instance);
  if (f.property_file) {
    p.key("property_file");
    p.boolean(true);
    p.key("property_instance");
    p.number(f.property_instance);
  }
  p.key("objects");
  p.begin_array();
}

void print_file_tail(Printer& p) {
  p.end_array();
  p.end_object();
}

// The records of f.order[begin, end) that are alive.
void print_records(Printer& p, const Store& s, const File& f, std::size_t begin, std::size_t end,
                   std::vector<const detail::SlotTable::Entry*>& sorted) {
  for (std::size_t i = begin; i < end; ++i)
    if (const Record* r = s.record(f.id, f.order[i])) print_record(p, *r, sorted);
}

void print_project(Printer& p, const detail::ProjectEntry& project) {
  p.begin_object();
  p.key("file");
  p.text(project.file);
  p.key("name");
  p.text(project.name);
  p.key("sim_cases");
  p.begin_array();
  for (const detail::SimCaseEntry& c : project.cases) {
    p.begin_object();
    p.key("name");
    p.text(c.name);
    p.key("file");
    p.text(c.file);
    if (c.sim_type) {
      p.key("sim_type");
      p.number(*c.sim_type);
    }
    p.end_object();
  }
  p.end_array();
  p.end_object();
}

}  // namespace

std::optional<LoadError> load_json(const std::string& text, const std::string& source) {
  std::size_t at = 0;
  if (std::optional<Store> fresh = load_fast(text_reader(text, at))) {
    detail::replace_store(std::move(*fresh));
    return std::nullopt;
  }
  return load_whole(text, source);
}

std::optional<LoadError> load_json(const JsonReader& read,
                                   const std::function<std::string()>& whole,
                                   const std::string& source) {
  if (std::optional<Store> fresh = load_fast(read)) {
    detail::replace_store(std::move(*fresh));
    return std::nullopt;
  }
  return load_whole(whole(), source);
}

namespace {

// More bytes than the saved text of the files takes: a slot's structure,
// indentation and number take under 160 bytes besides its name and texts;
// a record's under 200 besides its names. (A text that escapes to more
// only makes the output grow as usual.)
std::size_t save_size_bound(const Store& s, bool with_property_file) {
  std::size_t bound = 4096;
  for (unsigned long id : s.file_order()) {
    const File* f = s.file(id);
    if (f == nullptr || (!with_property_file && f->library_data)) continue;
    bound += 256 + f->path.size();
    for (unsigned long record_id : f->order) {
      const Record* r = s.record(f->id, record_id);
      if (r == nullptr) continue;
      bound += 200 + r->name.size() + r->line_name().size();
      for (const std::string& parent : r->parents()) bound += 32 + parent.size();
      for (const auto& entry : r->slots) {
        const detail::SlotView v = r->slots.view(entry);
        bound += 160 + entry.name_text().size() + v.text().size();
        for (const std::string& item : v.list()) bound += 32 + item.size();
      }
    }
  }
  for (const detail::ProjectEntry& project : s.projects()) {
    bound += 256 + project.file.size() + project.name.size();
    for (const detail::SimCaseEntry& c : project.cases)
      bound += 128 + c.name.size() + c.file.size();
  }
  return bound;
}

// ---------------------------------------------------------------------------
// The save on several threads
//
// Records are the elements of their file's "objects" array, at a fixed
// depth, so a run of them can be formatted into a text of its own by a
// printer started in that state. The document's structure is printed on
// the calling thread; the records are cut into runs of about piece_bytes
// of text, formatted by workers into a ring of slots (one per worker and
// two more, so that a worker seldom waits while the writer writes), and
// each run's text is handed to the writer in order as soon as it is ready.
// A worker takes run i only once run i - slots has been handed over, so
// at most that many texts exist at once, whatever the store's size.
//
// While the workers run, nothing in the store changes, and what they read
// is read-only: the records, the value pool, the interned slot names and
// their byte order (made ready before they start). Each slot has its own
// printer, whose serializer was made on the calling thread. Runs of about
// 1 MiB: at 8 threads the texts in flight take about 13 MB whatever the
// store's size (21 MB with two slots per worker, for no faster a save),
// and the save was faster than with runs of 256 or 512 KiB (fewer
// hand-overs between the threads).

// The depth of a file's "objects" array: the document, "files", the file.
constexpr std::size_t kRecordDepth = 4;

detail::SaveTuning g_save_tuning;

std::size_t piece_bytes() {
  return g_save_tuning.piece_bytes != 0 ? g_save_tuning.piece_bytes : Printer::kPiece;
}

bool saved(const File& f, bool with_property_file) { return with_property_file || !f.library_data; }

// A run of one file's records: f.order[begin, end), at least one of them
// alive; first when no record of the file is printed before it.
struct Run {
  const File* file;
  std::size_t begin;
  std::size_t end;
  bool first;
};

// About the size of a record's text, from what is at hand without reading
// its slots' values: runs need only be of roughly even size.
std::size_t rough_size(const Record& r) {
  std::size_t size = 128 + r.name.size() + r.line_name().size() + 96 * r.slots.size();
  for (const std::string& parent : r.parents()) size += 16 + parent.size();
  return size;
}

std::vector<Run> plan_runs(const Store& s, bool with_property_file, std::size_t target) {
  std::vector<Run> runs;
  for (unsigned long id : s.file_order()) {
    const File* f = s.file(id);
    if (f == nullptr || !saved(*f, with_property_file)) continue;
    std::size_t begin = 0;
    std::size_t size = 0;
    for (std::size_t i = 0; i < f->order.size(); ++i) {
      const Record* r = s.record(f->id, f->order[i]);
      if (r == nullptr) continue;
      size += rough_size(*r);
      if (size >= target) {
        runs.push_back(Run{f, begin, i + 1, runs.empty() || runs.back().file != f});
        begin = i + 1;
        size = 0;
      }
    }
    if (size != 0)
      runs.push_back(Run{f, begin, f->order.size(), runs.empty() || runs.back().file != f});
  }
  return runs;
}

class ParallelSave {
 public:
  ParallelSave(const Store& s, std::vector<Run> runs, unsigned threads)
      : store_(s), runs_(std::move(runs)), fail_run_(g_save_tuning.fail_run) {
    detail::ready_slot_name_order();
    // Room for a run's text in every slot, so that none grows by doubling
    // (a run is the target give or take a record or a rough estimate).
    // Room the text does not reach is never touched.
    const std::size_t room = piece_bytes() + piece_bytes() / 2;
    for (unsigned i = 0; i < threads + 2; ++i) {
      slots_.push_back(std::make_unique<Slot>());
      slots_.back()->printer.reserve(room);
    }
    for (unsigned i = 0; i < threads; ++i) workers_.push_back(std::make_unique<Worker>());
    try {
      for (auto& w : workers_) {
        Worker& worker = *w;
        worker.thread = std::thread([this, &worker] { work(worker); });
        ++started_;
      }
    } catch (const std::system_error&) {
      // As many as the system gives: one is enough; none, and the caller
      // prints on its own thread.
    } catch (...) {
      stop();
      throw;
    }
  }
  ParallelSave(const ParallelSave&) = delete;
  ParallelSave& operator=(const ParallelSave&) = delete;
  ~ParallelSave() { stop(); }

  bool running() const { return started_ != 0; }

  // Hands the runs of f to p's writer, in order. False when the writer
  // refused a piece; a worker's exception is thrown here, after every
  // worker was stopped and joined.
  bool pass_records(Printer& p, const File& f) {
    if (p.depth() != kRecordDepth) throw std::logic_error("the save's records out of place");
    while (next_pass_ < runs_.size() && runs_[next_pass_].file == &f) {
      Slot& slot = *slots_[next_pass_ % slots_.size()];
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return slot.ready || error_ != nullptr; });
        if (error_ != nullptr) {
          lock.unlock();
          stop();
          std::rethrow_exception(error_);
        }
      }
      // The slot is this thread's until it is given back below.
      const bool taken = p.pass(slot.printer.text());
      {
        std::lock_guard lock(mutex_);
        slot.printer.clear();
        slot.ready = false;
        ++next_pass_;
        if (!taken) stopping_ = true;
      }
      if (taken) free_.notify_one();
      if (!taken) {
        stop();
        return false;
      }
    }
    return true;
  }

  // Stops the workers and joins them; what they made is dropped.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    free_.notify_all();
    for (auto& w : workers_)
      if (w->thread.joinable()) w->thread.join();
  }

 private:
  // The printer that formats a run's text and holds it: the worker that
  // took the run has the slot until its text is ready, the calling thread
  // then until it was handed over.
  struct Slot {
    Printer printer;
    bool ready = false;
  };
  struct Worker {
    std::vector<const detail::SlotTable::Entry*> sorted;
    std::thread thread;
  };

  void work(Worker& w) {
    for (;;) {
      std::size_t i = 0;
      {
        std::unique_lock lock(mutex_);
        free_.wait(lock, [&] {
          return stopping_ || next_take_ >= runs_.size() || next_take_ < next_pass_ + slots_.size();
        });
        if (stopping_ || next_take_ >= runs_.size()) return;
        i = next_take_++;
      }
      try {
        if (i + 1 == fail_run_) throw std::bad_alloc();
        const Run& run = runs_[i];
        Slot& slot = *slots_[i % slots_.size()];
        slot.printer.resume(kRecordDepth, run.first);
        print_records(slot.printer, store_, *run.file, run.begin, run.end, w.sorted);
      } catch (...) {
        {
          std::lock_guard lock(mutex_);
          if (error_ == nullptr) error_ = std::current_exception();
          stopping_ = true;
        }
        ready_.notify_all();
        free_.notify_all();
        return;
      }
      {
        std::lock_guard lock(mutex_);
        slots_[i % slots_.size()]->ready = true;
      }
      ready_.notify_one();
    }
  }

  const Store& store_;
  const std::vector<Run> runs_;
  const std::size_t fail_run_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<std::unique_ptr<Worker>> workers_;
  unsigned started_ = 0;
  std::mutex mutex_;
  std::condition_variable ready_;  // a slot's text is ready, or a worker failed
  std::condition_variable free_;   // a slot was handed over, or the work stops
  std::size_t next_take_ = 0;      // the next run a worker takes
  std::size_t next_pass_ = 0;      // the next run handed to the writer
  bool stopping_ = false;
  std::exception_ptr error_;
};

// The cores this process may run on (a process pinned to two of them has
// two, whatever the machine has).
unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
  return std::max(std::thread::hardware_concurrency(), 1u);
}

// How many threads format the records of these runs; one is the save on
// the calling thread alone (today's path). Left to itself the save takes
// a thread per core but one, the calling thread's (it prints the rest and
// writes), at most kMaxSaveThreads: none on a machine of one or two cores
// (where the tool already writes its result files on the second core
// beside the save: 50k tamrel streams pinned to two cores were no faster
// with two), and none for a store of a few runs.
unsigned save_threads(std::size_t runs) {
  unsigned threads = g_save_tuning.threads;
  if (threads == 0) {
    constexpr std::size_t kFewestRuns = 4;
    if (runs < kFewestRuns) return 1;
    threads = std::min(usable_cores() - 1, detail::kMaxSaveThreads);
    if (threads < 2) return 1;
  }
  return static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(runs, 1)));
}

void print_store(Printer& p, bool with_property_file, ParallelSave* parallel) {
  const Store& s = detail::store();
  p.begin_object();
  p.key("unit_type");
  p.number(s.unit_type);
  p.key("files");
  p.begin_array();
  std::vector<const detail::SlotTable::Entry*> sorted;
  for (unsigned long id : s.file_order()) {
    const File* f = s.file(id);
    if (f == nullptr || !saved(*f, with_property_file)) continue;
    print_file_head(p, *f);
    if (parallel != nullptr) {
      if (!parallel->pass_records(p, *f)) return;
    } else {
      print_records(p, s, *f, 0, f->order.size(), sorted);
    }
    print_file_tail(p);
  }
  p.end_array();
  p.key("projects");
  p.begin_array();
  for (const detail::ProjectEntry& project : s.projects()) print_project(p, project);
  p.end_array();
  p.end_object();
  p.line_end();
}

// The save spread over threads, handed to write: whether write took every
// piece; none when the save is not spread (see save_threads) and the
// caller prints it on its own.
std::optional<bool> print_in_parallel(const JsonWriter& write, bool with_property_file) {
  const unsigned asked = g_save_tuning.threads;
  if (asked == 1 || (asked == 0 && usable_cores() <= 2)) return std::nullopt;
  std::vector<Run> runs = plan_runs(detail::store(), with_property_file, piece_bytes());
  const unsigned threads = save_threads(runs.size());
  if (threads <= 1) return std::nullopt;
  Printer p(&write);
  p.reserve(Printer::kPiece + Printer::kPiece / 4);
  ParallelSave parallel(detail::store(), std::move(runs), threads);
  if (!parallel.running()) return std::nullopt;
  print_store(p, with_property_file, &parallel);
  parallel.stop();
  return p.finish();
}

std::string saved_text(bool with_property_file) {
  std::string out;
  // Room for the whole text up front, so the text is never copied into a
  // larger buffer while it grows (which holds both at once). Memory the
  // text does not reach is never touched and so never taken.
  out.reserve(save_size_bound(detail::store(), with_property_file));
  const JsonWriter append = [&out](const char* data, std::size_t size) {
    out.append(data, size);
    return true;
  };
  if (!print_in_parallel(append, with_property_file)) {
    Printer p(&append);
    p.reserve(Printer::kPiece + Printer::kPiece / 4);
    print_store(p, with_property_file, nullptr);
    p.finish();
  }
  return out;
}

}  // namespace

namespace detail {

void set_save_tuning(const SaveTuning& tuning) { g_save_tuning = tuning; }
void set_load_tuning(const LoadTuning& tuning) { g_load_tuning = tuning; }

}  // namespace detail

std::string save_json() { return saved_text(true); }

std::string save_json_without_property_file() { return saved_text(false); }

bool write_json(const JsonWriter& write, bool with_property_file) {
  if (const std::optional<bool> taken = print_in_parallel(write, with_property_file)) return *taken;
  Printer p(&write);
  p.reserve(Printer::kPiece + Printer::kPiece / 4);
  print_store(p, with_property_file, nullptr);
  return p.finish();
}

}  // namespace qnhost
