#include "tools/side_thread.h"

#include <exception>
#include <system_error>
#include <thread>

namespace stprop_tool {

void run_beside(const std::function<void()>& side, const std::function<void()>& here) {
  std::exception_ptr side_error, here_error;
  std::thread thread;
  try {
    thread = std::thread([&] {
      try {
        side();
      } catch (...) {
        side_error = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    side();  // no thread to be had: one after the other, as the command's order has them
    here();
    return;
  }
  try {
    here();
  } catch (...) {
    here_error = std::current_exception();
  }
  thread.join();
  if (side_error) std::rethrow_exception(side_error);
  if (here_error) std::rethrow_exception(here_error);
}

}  // namespace stprop_tool
