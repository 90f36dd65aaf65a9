// The property library's data file as the component tests use it: the
// library's own file when initialisation loaded it, else an empty one made
// here; map objects are generic records of it.
#ifndef STPROP_TESTS_COMPONENTS_PROPERTY_FILE_H
#define STPROP_TESTS_COMPONENTS_PROPERTY_FILE_H

#include "host/qnobject.h"
#include "hostlib/qnstore.h"

namespace stprop_test {

inline constexpr const char* kPropertyFile = "qnprop.pxp";
inline constexpr unsigned long kPropertyInstance = 7;

inline void ensure_property_file() {
  if (qnhost::has_file(kPropertyFile)) return;
  qnhost::add_file(kPropertyFile);
  qnhost::set_property_file(kPropertyFile, kPropertyInstance);
}

inline qnhost::ObjectRef property_object(const char* name) {
  ensure_property_file();
  return qnhost::add_object(kPropertyFile, QN_CLASS_GENERIC, name);
}

// One entry of a map object of the data file.
inline void set_map_entry(const char* map_object, const char* key, const char* value) {
  qnhost::set_slot(property_object(map_object), key, qnhost::SlotValue::Text(value));
}

}  // namespace stprop_test

#endif
