#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/ClinicFigures.h"
#include "service/ClinicRecords.h"
#include "service/ClinicianAccounts.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace service {

// The specialists' area under /clinic/: sign-in, the list of players and a page per player
// with its plots and CSV exports. Nothing but the sign-in page and the stylesheet answers
// without a signed-in session.
class Clinic {
public:
    static constexpr const char* SIGN_IN = "/clinic/sign-in";
    static constexpr const char* SIGN_OUT = "/clinic/sign-out";
    static constexpr const char* PASSWORD = "/clinic/password";
    static constexpr const char* PLAYERS = "/clinic/players";
    static constexpr const char* STYLESHEET = "/clinic/style.css";
    static constexpr const char* SESSION_COOKIE = "tp_clinic_session";
    static constexpr const char* FORM_COOKIE = "tp_clinic_form";

    explicit Clinic(const std::string& databasePath, int busyTimeoutMs = Database::BUSY_TIMEOUT_MS);

    void routes(httplib::Server& server);

    // A clinic path as the trace may show it, codes masked; none for a path not under /clinic.
    static std::optional<std::string> tracePath(const std::string& path);

    // The player's page; none for an unknown code.
    std::optional<std::string> playerPage(const Clinician& viewer, std::string_view code, const DayRange& range);

private:
    std::optional<Clinician> viewer(const httplib::Request& req);
    // The signed-in specialist who may read the records; else answers the refusal itself:
    // the sign-in (or, on a one-time password, its change) for a page, 401 for `data`.
    std::optional<Clinician> reader(const httplib::Request& req, httplib::Response& res, bool data);
    void passwordPage(const httplib::Request& req, httplib::Response& res);
    void changePassword(const httplib::Request& req, httplib::Response& res);
    void signInPage(const httplib::Request& req, httplib::Response& res);
    void signIn(const httplib::Request& req, httplib::Response& res);
    void signOut(const httplib::Request& req, httplib::Response& res);
    void playerList(const httplib::Request& req, httplib::Response& res);
    void playerRoute(const httplib::Request& req, httplib::Response& res);
    void unknown(const httplib::Request& req, httplib::Response& res);
    void showSignIn(const httplib::Request& req, httplib::Response& res, int status, std::string_view message,
                    std::string_view name);

    ClinicianAccounts _accounts;
    ClinicRecords _records;
};

}  // namespace service
