#include "corvath/register_api/register.h"

#include "corvath/settings.h"
#include "register_at.h"

namespace corvath::register_api {

Result register_account(const std::string& username, const std::string& password, double timeout) {
    // Both fixed when the launcher is built: nothing at run time can point
    // registration elsewhere or make it trust another certificate.
    static const detail::Endpoint endpoint{API_HTTPS, settings::API_EXTRA_CA_FILE};
    return detail::register_at(endpoint, username, password, timeout);
}

}  // namespace corvath::register_api
