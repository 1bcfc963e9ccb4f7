// The transfers' bounds and the connectivity probe's address.
#include "network/transfer_settings.h"

namespace network {

transfer_settings& transfer_settings::instance() {
  // Nothing it does logs, so a function-local static is safe here.
  static transfer_settings settings;
  return settings;
}

}  // namespace network
