/*
 * Translates both ways at the edge of the httplib library: an incoming request is copied into a
 * WebRequest, and a finished WebReply is moved into httplib's response.
 */
#include "service/HttplibBridge.h"

#include <httplib.h>

namespace service {

WebRequest HttplibBridge::request(const httplib::Request& req) {
    WebRequest r;
    r.method = req.method;
    r.path = req.path;
    // The library also files a form body's fields under its parameters: only the query's count.
    const auto mark = req.target.find('?');
    // For the target "/a?x=1&x=2" the text "x=1&x=2" is parsed and gives two entries named x;
    // without a '?' the query stays empty.
    if (mark != std::string::npos) {
        httplib::Params query;
        httplib::detail::parse_query_text(req.target.substr(mark + 1), query);
        for (const auto& [name, value] : query) r.query.emplace_back(name, value);
    }
    for (const auto& [name, value] : req.headers) r.headers.emplace_back(name, value);
    r.body = req.body;
    r.remoteAddress = req.remote_addr;
    return r;
}

void HttplibBridge::answer(WebReply reply, httplib::Response& res) {
    res.status = reply.status;
    for (auto& [name, value] : reply.headers) res.headers.emplace(std::move(name), std::move(value));
    res.body = std::move(reply.body);
}

}  // namespace service
