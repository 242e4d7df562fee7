/*
 * Lays out one player's tallies as a fixed-width text report. format() is the way in: it writes
 * the player's details, the tables of totals, levels and days, and, when the caller passes them,
 * the clinic figures. table() writes a title and header and has row() write each tally, with
 * percent() for the rate. The by-animal tables have other columns, so format() writes those
 * itself. Nothing is kept between calls.
 */
#include "service/Report.h"

#include <cstdio>

#include "service/CivilDate.h"

namespace service {

namespace {

// Works in doubles to keep the decimal: 7 correct of 8 gives 87.5. A count of zero gives a dash,
// so that a group without a counted trial does not look like one with nothing correct.
std::string percent(long correct, long presentations) {
    if (presentations == 0) return "-";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f",
                  100.0 * static_cast<double>(correct) / static_cast<double>(presentations));
    return buffer;
}

// The rate goes by the trials heard, not by those presented: 20 presented, 4 not heard and 12
// correct give 12 / 16, or 75.0. If none was heard the divisor is 0 and the column shows a dash.
std::string row(const std::string& heading, const EarTally& t) {
    char buffer[256];
    // Not heard comes last, so that the columns before it stay where readers of the report
    // look for them.
    std::snprintf(buffer, sizeof buffer, "  %-12s %-4s %11ld %8ld %8s %10ld\n", heading.c_str(), t.ear.c_str(),
                  t.presentations, t.correct, percent(t.correct, t.presentations - t.notHeard).c_str(), t.notHeard);
    return buffer;
}

std::string table(const char* title, const char* headingName, const std::vector<EarTally>& tallies) {
    char header[128];
    // These widths must stay equal to those in row(), or the headings no longer stand over their
    // figures.
    std::snprintf(header, sizeof header, "  %-12s %-4s %11s %8s %8s %10s\n", headingName, "ear", "presented", "correct",
                  "percent", "not heard");
    std::string out = std::string(title) + "\n" + header;
    if (tallies.empty()) out += "  (none)\n";
    for (const EarTally& t : tallies) out += row(t.heading, t);
    return out;
}

}  // namespace

// Adds up the totals alone; a tally whose ear is neither L nor R counts for neither side.
std::optional<Laterality> Report::laterality(const PlayerReport& report) {
    long left = 0, right = 0;
    for (const EarTally& t : report.totals) {
        if (t.ear == "L") left += t.correct;
        if (t.ear == "R") right += t.correct;
    }
    return Laterality::of(left, right);
}

std::string Report::format(const PlayerReport& report, const ClinicFigures* figures) {
    const Player& p = report.player;
    std::string out;
    // A birth date that does not parse costs just the age in brackets; the stored text is printed
    // either way.
    const auto dob = CivilDate::parse(p.dob);
    out += "Player " + p.code + ": " + p.name + ", born " + p.dob;
    if (dob) out += " (" + std::to_string(dob->daysUntil(CivilDate::today())) + " days old)";
    out += "\n";
    char line[256];
    std::snprintf(line, sizeof line, "Last level completed: %d   Score: %.0f   Finished: %s\n", p.level, p.score,
                  p.completed ? "yes" : "no");
    out += line;
    out += "Sessions: " + std::to_string(report.sessions) +
           "   Progress uploads: " + std::to_string(report.progressUploads) + "\n\n";

    out += table("All presentations", "", report.totals);
    // The tables have no column for neverBegan and cutByPick, so the two sentences below are where
    // the reader learns of them.
    long notHeard = 0, neverBegan = 0, cutByPick = 0;
    for (const EarTally& t : report.totals) {
        notHeard += t.notHeard;
        neverBegan += t.neverBegan;
        cutByPick += t.cutByPick;
    }
    out += "Not heard in full: " + std::to_string(notHeard) + " of which " + std::to_string(neverBegan) +
           " never began (sound played less than its length; counted apart, left out of correct, percent and "
           "index)\n";
    out += "Answered before the sound was over: " + std::to_string(cutByPick) +
           " (the child's own pick cut the sound short; counted as answered, right or wrong)\n";
    const auto li = laterality(report);
    out += "Laterality index (R - L) / (R + L) x 100 of correct responses: ";
    out += li ? li->reading() : "- (no correct responses)";
    out +=
        "\n  95 % interval: Wilson score interval on p = R / (R + L), mapped as (2p - 1) x 100;\n"
        "  an ear advantage is named only when the interval leaves 0 out\n";
    out += "\n" + table("By level", "level", report.byLevel);
    out += "\n" + table("By day", "day", report.byDay);
    if (!figures) return out;

    // Turns each pair that is not empty into two rows under one heading, L before R, so that
    // table() can print them. With both pairs empty it returns no rows and table() writes (none).
    auto tallies = [](const std::pair<const char*, const EarPair*>(&groups)[2]) {
        std::vector<EarTally> rows;
        for (const auto& [heading, pair] : groups) {
            if (pair->empty()) continue;
            for (const auto& [ear, count] : {std::pair{"L", &pair->left}, std::pair{"R", &pair->right}})
                rows.push_back({ear, heading, count->presented, count->correct, count->notHeard});
        }
        return rows;
    };
    const std::pair<const char*, const EarPair*> mixed[2] = {{"name to L", &figures->nameToLeft},
                                                             {"name to R", &figures->nameToRight}};
    out += "\n" + table("Noise and name, by the ear that heard the name", "", tallies(mixed));
    for (const auto& [title, animals] : {std::pair{"By animal, left ear", &figures->leftAnimals},
                                         std::pair{"By animal, right ear", &figures->rightAnimals}}) {
        // The name column is two spaces and 12 characters, 14 in all, which is the width the names
        // are padded to below.
        std::snprintf(line, sizeof line, "  %-12s %9s %8s %8s %8s  %s\n", "animal", "presented", "heard", "correct",
                      "percent", "answered instead");
        out += "\n" + std::string(title) + "\n" + line;
        if (animals->empty()) out += "  (none)\n";
        for (const AnimalFigures& a : *animals) {
            std::snprintf(line, sizeof line, " %9ld %8ld %8ld %8s  ", a.presented, a.heard, a.correct,
                          percent(a.correct, a.heard).c_str());
            // Names come from the log: written whole, however long.
            std::string name = "  " + a.name;
            // resize() would cut a longer name, hence the test. A three-letter name is 5 long with
            // its indent and gains 9 spaces; a 13-letter one pushes its figures one place to the
            // right.
            if (name.size() < 14) name.resize(14, ' ');
            out += name + line + a.insteadText() + "\n";
        }
    }
    return out;
}

}  // namespace service
