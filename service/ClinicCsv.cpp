/*
 * Builds two CSV tables, one row per day and one row per logged event, by appending to a string.
 * Names, codes and labels pass through one quoting routine, while numbers, dates and kind names
 * are written bare. Rows are laid out by hand, so the order of the appends must match the header
 * constants field for field.
 */
#include "service/ClinicCsv.h"

#include "service/Html.h"

namespace service {

namespace {

// An absent value appends nothing; the caller still writes the commas, so later columns keep their
// place.
void number(std::string& out, const std::optional<double>& value, int decimals) {
    if (value) Html::number(out, *value, decimals);
}

void playerFields(std::string& out, const ClinicPlayer& player) {
    ClinicCsv::text(out, player.code);
    out += ',';
    ClinicCsv::text(out, player.name);
    out += ',';
}

}  // namespace

// For example, a"b is written as "a""b" and =1 as "'=1", while an empty value adds nothing at all.
void ClinicCsv::text(std::string& out, std::string_view value) {
    // Spreadsheets skip leading blanks before they look for a formula: " =1+1" runs too.
    const auto first = value.find_first_not_of(" \t\r\n");
    const bool blankStart = !value.empty() && (value[0] == '\t' || value[0] == '\r');
    const bool formula =
        blankStart || (first != std::string_view::npos &&
                       (value[first] == '=' || value[first] == '+' || value[first] == '-' || value[first] == '@'));
    // A formula is quoted even without a comma, and a quote in the value forces quoting too, so
    // doubled quotes appear only inside a quoted field.
    const bool quote = formula || value.find_first_of(",\"\r\n") != std::string_view::npos;
    if (quote) out += '"';
    if (formula) out += '\'';
    for (const char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    if (quote) out += '"';
}

std::string ClinicCsv::daily(const ClinicPlayer& player, const ClinicFigures& figures) {
    std::string out = std::string(DAILY_HEADER) + "\r\n";
    for (const DayFigures& d : figures.days) {
        playerFields(out, player);
        out += d.day.text();
        // Left before right, as in the header; a day with no percentage for an ear leaves that
        // field empty.
        for (const EarCount* ear : {&d.left, &d.right}) {
            out += ',' + std::to_string(ear->presented) + ',' + std::to_string(ear->correct) + ',';
            number(out, ear->percent(), 1);
        }
        out += ',';
        number(out, d.laterality(), 1);
        out += ',';
        Html::number(out, static_cast<double>(d.playMs) / 60000.0, 1);
        out += ',' + std::to_string(d.left.notHeard) + ',' + std::to_string(d.right.notHeard) + "\r\n";
    }
    return out;
}

std::string ClinicCsv::eventsHeader() { return std::string(EVENTS_HEADER) + "\r\n"; }

void ClinicCsv::add(std::string& out, const ClinicPlayer& player, const LoggedEvent& e) {
    playerFields(out, player);
    out += ClinicFigures::localTimeText(e.sessionStartMs);
    out += ',';
    text(out, e.gameCode);
    out += ',';
    text(out, e.ear);
    out += ',';
    if (e.level) out += std::to_string(*e.level);
    out += ',';
    out += ClinicFigures::kindName(ClinicFigures::kindOf(e.present));
    out += ',';
    Html::number(out, e.metric, 2);
    out += ',';
    out += ClinicFigures::localTimeText(e.presentMs);
    out += ',' + std::to_string(e.presentMs) + ',';
    text(out, e.present);
    out += ',';
    out += ClinicFigures::localTimeText(e.responseMs);
    out += ',' + std::to_string(e.responseMs) + ',';
    text(out, e.response);
    out += e.correct ? ",1," : ",0,";
    if (e.onsetMs) out += std::to_string(*e.onsetMs);
    out += ',';
    if (e.playedMs) Html::number(out, *e.playedMs, 1);
    out += ',';
    if (e.led) out += *e.led ? '1' : '0';
    out += ',';
    if (e.centredOverlapMs) Html::number(out, *e.centredOverlapMs, 1);
    // A trial cut by the player's pick shows 1 here as well as in the last column, and so does one
    // whose played time is unknown.
    out += ClinicFigures::countsAsHeard(e.present, e.playedMs, e.soundMs, e.cutByPick) ? ",1," : ",0,";
    if (e.soundMs) Html::number(out, *e.soundMs, 1);
    out += e.cutByPick ? ",1\r\n" : ",0\r\n";
}

}  // namespace service
