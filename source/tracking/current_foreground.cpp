// The foreground window's title and application as the scanner last stored them.
#include "tracking/current_foreground.h"

#include <mutex>

namespace qv::current_foreground {
namespace {

std::mutex texts_mutex;
std::string current_title;
std::string current_application;

}  // namespace

void set(std::string title, std::string application) {
  std::lock_guard lock(texts_mutex);
  current_title = std::move(title);
  current_application = std::move(application);
}

std::string title() {
  std::lock_guard lock(texts_mutex);
  return current_title;
}

std::string application() {
  std::lock_guard lock(texts_mutex);
  return current_application;
}

}  // namespace qv::current_foreground
