// One hold on libcurl's process-wide set-up. libcurl counts its global
// init/cleanup pairs itself (and this build's are thread-safe), so the state
// exists from the first hold to the release of the last: a request holds one
// for its life, and the daemon holds one for the run. So set-up always comes
// before the first service call, even one made before the daemon exists, and
// clean-up comes after the last, whatever order the process's static objects
// go in.
#pragma once

namespace network {

class curl_global {
 public:
  curl_global();
  ~curl_global();
  curl_global(const curl_global&) = delete;
  curl_global& operator=(const curl_global&) = delete;

  // false when libcurl refused the set-up (logged); the hold then releases
  // nothing.
  bool ready() const { return ready_; }

 private:
  bool ready_;
};

}  // namespace network
