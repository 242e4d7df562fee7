#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/AuditTrail.h"
#include "service/ClinicRecords.h"
#include "service/ClinicianAccounts.h"

namespace service {

// What the enrolment form holds, typed or to show again after a refusal.
struct EnrolFields {
    std::string name, dob, level = "-1";
};

// The area's pages that change things: enrolment and the family's handout, a child's edit,
// archive, move and erasure, the specialists' accounts and the audit. Whole HTML documents
// without script; every value escaped; every form carries the session's token.
class ClinicForms {
public:
    static constexpr const char* DAILY_LIMIT_TEXT = "15 minutes";

    static std::string enrol(const Clinician& viewer, const EnrolFields& fields, std::string_view message);
    // The page that shows a new child's code, once.
    static std::string enrolled(const Clinician& viewer, const ClinicPlayer& player);
    // One printed page for the family: `serviceUrl` is what the game is to be pointed at.
    static std::string handout(const Clinician& viewer, const ClinicPlayer& player, std::string_view serviceUrl);
    static std::string edit(const Clinician& viewer, const ClinicPlayer& player, const EnrolFields& fields,
                            std::string_view message);
    // What the viewer may do with a child, for its page.
    static std::string actions(const Clinician& viewer, const ClinicPlayer& player,
                               const std::vector<Clinician>& specialists);
    static std::string erase(const Clinician& viewer, const ClinicPlayer& player, std::string_view message);
    static std::string specialists(const Clinician& viewer, const std::vector<Clinician>& accounts,
                                   std::string_view message);
    // A one-time password, shown once.
    static std::string oneTimePassword(const Clinician& viewer, std::string_view name, std::string_view password);
    static std::string audit(const Clinician& viewer, const std::vector<AuditEntry>& rows, std::size_t limit);
    static std::string auditCsv(const std::vector<AuditEntry>& rows);
};

}  // namespace service
