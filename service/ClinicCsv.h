#pragma once

#include <string>
#include <string_view>

#include "service/ClinicFigures.h"
#include "service/ClinicRecords.h"

namespace service {

// Comma-separated tables for spreadsheets, with a header row.
class ClinicCsv {
public:
    static constexpr const char* DAILY_HEADER =
        "player_code,player_name,day,left_presented,left_correct,left_percent,right_presented,right_correct,"
        "right_percent,laterality_index,play_minutes";
    static constexpr const char* EVENTS_HEADER =
        "player_code,player_name,session_start,game,ear,level,kind,overlap,presented_at,presented_ms,"
        "presentation,answered_at,answered_ms,answer,correct";

    // Appends one text field: quoted when it holds a comma, a quote or a line break (quotes
    // doubled). A text that a spreadsheet would run as a formula gets a leading apostrophe.
    static void text(std::string& out, std::string_view value);

    static std::string daily(const ClinicPlayer& player, const ClinicFigures& figures);
    // Begins the per-event table; add() appends one row.
    static std::string eventsHeader();
    static void add(std::string& out, const ClinicPlayer& player, const LoggedEvent& e);
};

}  // namespace service
