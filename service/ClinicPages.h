#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/ClinicFigures.h"
#include "service/ClinicRecords.h"
#include "service/ClinicianAccounts.h"

namespace service {

// The specialist area's pages, rendered on the server as whole HTML documents that need no
// script. Every value from the store or the request is escaped.
class ClinicPages {
public:
    static const char* stylesheet();

    // `formToken` goes into the form, to be matched with the cookie that carries it.
    static std::string signIn(std::string_view formToken, std::string_view message, std::string_view name);
    static std::string password(const Clinician& viewer, std::string_view formToken, std::string_view message);
    // The viewer's players, or the archived ones.
    static std::string players(const Clinician& viewer, const std::vector<ClinicPlayer>& players,
                               bool archived = false);
    // `actions`: the HTML of what the viewer may do with the player, under the downloads.
    static std::string player(const Clinician& viewer, const ClinicPlayer& player, const ClinicFigures& figures,
                              const std::vector<ProgressUpload>& progress, const DayRange& range,
                              std::string_view actions = {});
    // The start of a page of the area (head, navigation, the start of main) and its end.
    static void open(std::string& out, std::string_view title, const Clinician* viewer);
    static void close(std::string& out);
    // A page that says what went wrong; `viewer` null when signed out.
    static std::string problem(const Clinician* viewer, std::string_view title, std::string_view sentence);

    // "6 years 7 months" from a date of birth written YYYY-MM-DD; empty when it is not one.
    static std::string age(std::string_view dob, const CivilDate& today);
};

}  // namespace service
