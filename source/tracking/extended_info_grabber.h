// The base of every browser-address grabber. Grabbers form a chain: each one
// owns the next, so deleting the head deletes the whole chain, in chain order.
#pragma once

#include <memory>
#include <string>

class config;

namespace qv {

class extended_info_grabber {
 public:
  // The application it reads, the table member it was made from and the
  // path id, which names it in the address pipeline's log lines.
  extended_info_grabber(std::string application, std::string browser_key, std::string path_id);
  virtual ~extended_info_grabber();
  extended_info_grabber(const extended_info_grabber&) = delete;
  extended_info_grabber& operator=(const extended_info_grabber&) = delete;

  // The page address, empty when there is none.
  virtual std::string grab() = 0;

  const std::string& application() const { return application_; }
  const std::string& browser_key() const { return browser_key_; }
  const std::string& path_id() const { return path_id_; }

  // Null at the end of the chain.
  extended_info_grabber* next() const { return next_.get(); }
  void set_next(std::unique_ptr<extended_info_grabber> next) { next_ = std::move(next); }

 protected:
  std::string application_;
  std::string browser_key_;
  std::string path_id_;
  config* config_;

 private:
  std::unique_ptr<extended_info_grabber> next_;
};

}  // namespace qv
