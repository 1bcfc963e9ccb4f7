// The sign-in seam's implementation over the sign-in endpoints, and its installation.
#include "network/sign_in_service.h"

#include "core/config.h"
#include "network/api_sign_in.h"
#include "network/exception.h"

namespace QVCore::Network::API {
namespace {

class service_sign_in final : public qv::sign_in_service {
 public:
  qv::sign_in_outcome activate_enterprise(const std::string& team_key) const override {
    return attempt([&] { return API::activate_enterprise(team_key); });
  }
  qv::sign_in_outcome activate_silent() const override {
    return attempt([] { return API::activate_silent(); });
  }

 private:
  template <typename Call>
  static qv::sign_in_outcome attempt(Call&& call) {
    using kind = qv::sign_in_outcome::kind;
    try {
      return {kind::signed_in, call(), {}};
    } catch (const InvalidKey& e) {
      return {kind::key_rejected, {}, e.message};
    } catch (const Exception& e) {
      return {kind::failed, {}, e.message};
    }
  }
};

}  // namespace

std::shared_ptr<const qv::sign_in_service> make_sign_in_service() { return std::make_shared<service_sign_in>(); }

void install_sign_in_service(config& settings) { settings.set_sign_in_service(make_sign_in_service()); }

}  // namespace QVCore::Network::API
