#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Session;

// How the older interface's log upload is cut into requests that the service accepts:
// each request body (the form) stays under a size limit. Whole sessions go together,
// oldest first; a session too large for one request goes out in parts of its games, and a
// game too large for one in parts of its events (the service joins the parts of a session
// and of a game again).
class LogUploadPlan {
public:
    static constexpr const char* UDID = "<udid>no_longer_used</udid>";

    struct Request {
        // The form body: action=storedata and the data text.
        std::string body;
        // Indices of the sessions whose last part this request carries.
        std::vector<std::size_t> completes;
    };

    static std::vector<Request> oldRequests(const std::vector<std::shared_ptr<Session>>& sessions,
                                            std::size_t maxBodyBytes);

    // The form body for a data text made of the udid element and session elements.
    static std::string formBody(const std::string& sessionsXml);
};

}  // namespace platform
