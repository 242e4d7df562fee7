/*
 * Visits the clinic's pages as a browser would: get and post send the jar's cookies along and then
 * take the answer's Set-Cookie headers into it. signIn first fetches the page for its form token,
 * so cookies set with that page go back with the post. addSpecialist works apart from this,
 * through the service's command line.
 */
#include "testing/ClinicClient.h"

#include <stdexcept>

#include "testing/ServiceHarness.h"

namespace tp::testing {

std::string addSpecialist(const std::string& db, const std::string& name, bool admin) {
    std::vector<std::string> args{"add-specialist", "--name", name, "--db", db};
    if (admin) args.push_back("--admin");
    const auto r = runService(args);
    // The password is what follows the last ": " of the output, less its line ending.
    const auto colon = r.out.rfind(": ");
    if (r.exitCode != 0 || colon == std::string::npos) throw std::runtime_error("add-specialist failed: " + r.err);
    std::string password = r.out.substr(colon + 2);
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
    return password;
}

ClinicClient::ClinicClient(int port, const std::string& from) : _client("127.0.0.1", port) {
    _client.set_read_timeout(20, 0);
    if (!from.empty()) _client.set_interface(from);
}

httplib::Headers ClinicClient::headers(const httplib::Headers& extra) const {
    httplib::Headers h = extra;
    std::string jar;
    // Joins the jar into one header, such as "a=1; b=2"; an empty jar sends none.
    for (const auto& [name, value] : cookies) jar += (jar.empty() ? "" : "; ") + name + "=" + value;
    if (!jar.empty()) h.emplace("Cookie", jar);
    return h;
}

void ClinicClient::take(const httplib::Result& r) {
    // Cleared before the check, so a failed request does not show the previous answer's cookies;
    // the jar itself is kept.
    lastSetCookies.clear();
    if (!r) return;
    const std::size_t n = r->get_header_value_count("Set-Cookie");
    for (std::size_t i = 0; i < n; ++i) {
        const std::string c = r->get_header_value("Set-Cookie", i);
        lastSetCookies += c + "\n";
        const auto eq = c.find('=');
        const auto end = c.find(';');
        // "sid=abc; Path=/" has eq 3 and end 7, so the value is 3 characters long. Without a
        // semicolon the length is huge and substr stops at the end.
        const std::string name = c.substr(0, eq), value = c.substr(eq + 1, end - eq - 1);
        if (value.empty() || c.find("Max-Age=0") != std::string::npos)
            cookies.erase(name);
        else
            cookies[name] = value;
    }
}

httplib::Result ClinicClient::get(const std::string& path, const httplib::Headers& extra) {
    auto r = _client.Get(path, headers(extra));
    take(r);
    return r;
}

httplib::Result ClinicClient::post(const std::string& path, const std::string& form, const httplib::Headers& extra) {
    auto r = _client.Post(path, headers(extra), form, "application/x-www-form-urlencoded");
    take(r);
    return r;
}

std::string ClinicClient::formToken() {
    const auto page = get("/clinic/sign-in");
    if (!page) return {};
    const std::string marker = "name=\"form\" value=\"";
    const auto at = page->body.find(marker);
    if (at == std::string::npos) return {};
    const auto start = at + marker.size();
    return page->body.substr(start, page->body.find('"', start) - start);
}

httplib::Result ClinicClient::signIn(const std::string& name, const std::string& password) {
    const std::string token = formToken();
    return post("/clinic/sign-in", "form=" + token + "&name=" + formEscape(name) + "&password=" + formEscape(password));
}

}  // namespace tp::testing
