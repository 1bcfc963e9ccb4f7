// The Windows grabber factory: makes the grabber of each path id of the
// browser-support table ("websocket", "accessibility", "iexplore", "dde").
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tracking/extended_info_grabber_factory.h"
#include "tracking/windows/address_grabber_makers.h"

namespace qv {

class windows_extended_info_grabber_factory final : public extended_info_grabber_factory {
 public:
  // tree_depth values outside this range refuse their path: the walk's
  // recursion and its depth counter stay bounded whatever the table says.
  static constexpr std::int64_t min_tree_depth = 0;
  static constexpr std::int64_t max_tree_depth = 64;

  explicit windows_extended_info_grabber_factory(address_grabber_makers makers = default_address_grabber_makers());
  ~windows_extended_info_grabber_factory() override;

  std::unique_ptr<extended_info_grabber> extended_info_grabber_for_path_dynstr(const std::string& application,
                                                                               const std::string& browser_key,
                                                                               const std::string& path_id,
                                                                               const DynamicStructure& path) override;

 private:
  address_grabber_makers makers_;
};

}  // namespace qv
