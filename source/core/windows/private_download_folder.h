// A new folder for one download that only the user may enter, under a name
// nobody can guess or take first. Removed with what it holds when the object
// goes, unless kept.
#pragma once

#include <optional>
#include <string>

namespace qv {

class private_download_folder {
 public:
  // A folder "<prefix><32 hex digits>" in `parent` (its full path is
  // worked out first); nullopt, logged, when none can be made.
  static std::optional<private_download_folder> create(const std::string& parent, const std::string& prefix);

  private_download_folder(private_download_folder&& other) noexcept;
  private_download_folder& operator=(private_download_folder&&) = delete;
  private_download_folder(const private_download_folder&) = delete;
  private_download_folder& operator=(const private_download_folder&) = delete;
  ~private_download_folder();

  // The full path, UTF-8, '/' separators, no trailing '/'.
  const std::string& path() const { return path_; }
  // Leaves the folder and the files in it on disk.
  void keep() { kept_ = true; }

 private:
  explicit private_download_folder(std::string path) : path_(std::move(path)) {}

  std::string path_;
  bool kept_ = false;
};

}  // namespace qv
