#pragma once

#include <string>
#include <string_view>

#include "service/ClinicFigures.h"
#include "service/ClinicRecords.h"

namespace service {

// Comma-separated tables for spreadsheets, with a header row. Columns are only ever added at
// the end, so that a sheet built on an earlier export still finds its columns. A field the
// log does not know is empty; percentages leave out the trials not heard in full.
class ClinicCsv {
public:
    static constexpr const char* DAILY_HEADER =
        "player_code,player_name,day,left_presented,left_correct,left_percent,right_presented,right_correct,"
        "right_percent,laterality_index,play_minutes,left_not_heard_in_full,right_not_heard_in_full";
    static constexpr const char* EVENTS_HEADER =
        "player_code,player_name,session_start,game,ear,level,kind,overlap,presented_at,presented_ms,"
        "presentation,answered_at,answered_ms,answer,correct,onset_ms,played_ms,led,centred_overlap_ms,heard_in_full,"
        "sound_ms,cut_by_pick";

    // Appends one text field: quoted when it holds a comma, a quote or a line break (quotes
    // doubled). A text that a spreadsheet would run as a formula gets a leading apostrophe.
    static void text(std::string& out, std::string_view value);

    static std::string daily(const ClinicPlayer& player, const ClinicFigures& figures);
    // Begins the per-event table; add() appends one row.
    static std::string eventsHeader();
    static void add(std::string& out, const ClinicPlayer& player, const LoggedEvent& e);
};

}  // namespace service
