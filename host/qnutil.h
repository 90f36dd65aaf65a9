/// \file
/// Host utilities: number parsing, messages to the user and to sizing items,
/// slot value texts by object handles, and the busy cursor.
#ifndef STPROP_HOST_QNUTIL_H
#define STPROP_HOST_QNUTIL_H

#include <cstddef>

#include "qnobject.h"

/// Reads text as a number into *number. 0 on success, nonzero when the text
/// is not a number (then *number is untouched).
QNHOST_API int convert_todouble(const char* text, double* number);

/// Shows a printf-style message to the user.
QNHOST_API int m_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The value text of slot of the object named by two handles, into text
/// (cap bytes); mode "inherit" also takes inherited values. Nonzero on
/// success.
QNHOST_API int _qn_ld_10(void* handle_a, void* handle_b, const char* slot, char* text,
                         const char* mode, std::size_t cap = QN_TEXT_LEN);

/// Records message with the sizing item named by three handles.
QNHOST_API int _qn_ld_13(void* item_a, void* item_b, void* item_c, const char* message);

/// Shows the system's busy cursor (the host keeps the platform's windowing
/// calls; on platforms without a cursor it only counts the request).
QNHOST_API void qn_show_wait_cursor();

#endif
