#pragma once

#include <httplib.h>

#include <map>
#include <string>

namespace tp::testing {

// Makes a specialist account (an administrator's with `admin`) through the command line and
// returns its password.
std::string addSpecialist(const std::string& db, const std::string& name, bool admin = false);

// A client of the specialists' area that keeps its cookies as a browser on the same site
// would, and follows no redirect.
class ClinicClient {
public:
    // `from`: the loopback address its connections leave from; any when empty.
    explicit ClinicClient(int port, const std::string& from = {});

    httplib::Result get(const std::string& path, const httplib::Headers& extra = {});
    httplib::Result post(const std::string& path, const std::string& form, const httplib::Headers& extra = {});
    // The form token of a freshly fetched sign-in page.
    std::string formToken();
    // Signs in through the form; the answer of the post.
    httplib::Result signIn(const std::string& name, const std::string& password);

    std::map<std::string, std::string> cookies;
    std::string lastSetCookies;  // every Set-Cookie of the last answer, one a line

private:
    httplib::Headers headers(const httplib::Headers& extra) const;
    void take(const httplib::Result& r);
    httplib::Client _client;
};

}  // namespace tp::testing
