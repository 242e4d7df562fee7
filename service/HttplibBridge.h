#pragma once

#include "service/WebReply.h"
#include "service/WebRequest.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace service {

// The one place where the HTTP library's own request and answer meet the service's.
class HttplibBridge {
public:
    static WebRequest request(const httplib::Request& req);
    static void answer(WebReply reply, httplib::Response& res);
};

}  // namespace service
