#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/AuditTrail.h"
#include "service/ClinicFigures.h"
#include "service/ClinicRecords.h"
#include "service/ClinicianAccounts.h"
#include "service/WebReply.h"
#include "service/WebRequest.h"

namespace service {

class Store;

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
    static constexpr const char* ENROL = "/clinic/enrol";
    static constexpr const char* SPECIALISTS = "/clinic/specialists";
    static constexpr const char* AUDIT = "/clinic/audit";
    static constexpr const char* AUDIT_CSV = "/clinic/audit.csv";
    static constexpr std::size_t AUDIT_PAGE_ROWS = 500;
    static constexpr const char* SESSION_COOKIE = "tp_clinic_session";
    static constexpr const char* FORM_COOKIE = "tp_clinic_form";

    // Its accounts and records keep connections of their own to the store's file.
    explicit Clinic(Store& store);

    // Whether the area answers this path (/clinic and everything under it).
    static bool owns(std::string_view path);
    // Every request for a path the area owns.
    WebReply handle(const WebRequest& req);

    // A clinic path as the trace may show it, codes masked; none for a path not under /clinic.
    static std::optional<std::string> tracePath(const std::string& path);

    // The player's page; none for an unknown code or another specialist's child.
    std::optional<std::string> playerPage(const Clinician& viewer, std::string_view code, const DayRange& range);

private:
    std::optional<Clinician> viewer(const WebRequest& req);
    // The signed-in specialist who may read the records; else writes the refusal itself:
    // the sign-in (or, on a one-time password, its change) for a page, 401 for `data`.
    std::optional<Clinician> reader(const WebRequest& req, WebReply& res, bool data);
    void passwordPage(const WebRequest& req, WebReply& res);
    void changePassword(const WebRequest& req, WebReply& res);
    void signInPage(const WebRequest& req, WebReply& res);
    void signIn(const WebRequest& req, WebReply& res);
    void signOut(const WebRequest& req, WebReply& res);
    void playerList(const WebRequest& req, WebReply& res);
    void playerRoute(const WebRequest& req, WebReply& res);
    void enrol(const WebRequest& req, WebReply& res);
    void specialists(const WebRequest& req, WebReply& res);
    void auditPage(const WebRequest& req, WebReply& res);
    void unknown(const WebRequest& req, WebReply& res);
    void audit(const WebRequest& req, const Clinician* who, std::string action, std::optional<std::int64_t> player,
               std::string detail = {});
    static AuditEntry auditEntry(const WebRequest& req, const Clinician* who, std::string action,
                                 std::optional<std::int64_t> player, std::string detail);
    void auditRefusal(const WebRequest& req, const std::string& name, const char* action);
    void showSignIn(const WebRequest& req, WebReply& res, int status, std::string_view message, std::string_view name);

    Store& _store;
    ClinicianAccounts _accounts;
    ClinicRecords _records;
    AuditTrail _audit;
};

}  // namespace service
