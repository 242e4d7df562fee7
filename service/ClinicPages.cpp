/*
 * Renders the clinic's reading pages, such as the list of players and one player's figures, along
 * with sign-in and password change, as HTML appended to a string. A page is built in a fixed
 * order: head opens the document, bar writes the navigation and opens the main element, the
 * content follows, and foot closes what the first two opened. ClinicForms gets the same frame
 * through open and close. The figures arrive already computed in ClinicFigures; the table helpers
 * lay them out ear by ear, left before right, and ClinicPlots and Laterality supply the drawings
 * and the wording of the index.
 */
#include "service/ClinicPages.h"

#include <algorithm>
#include <map>

#include "service/Clinic.h"
#include "service/ClinicPlots.h"
#include "service/Html.h"
#include "service/Laterality.h"

namespace service {

namespace {

// The class names and ids here are tied to the markup of this file and of ClinicForms, so a rename
// has to be made on both sides. For print, whatever carries "actions" disappears, which includes
// the whole Manage section of a child's page, while the handout widens and its code grows.
const char* const STYLESHEET = R"css(:root { color: #1a1a1a; background: #fff; font: 15px/1.45 system-ui, sans-serif; }
body { margin: 0; }
header.bar { display: flex; gap: 1.2em; align-items: center; padding: .6em 1.5em; background: #234; color: #fff; }
header.bar a { color: #fff; font-weight: 600; }
header.bar .who { margin-left: auto; }
header.bar form { margin: 0; }
main { max-width: 64em; margin: 0 auto; padding: 1em 1.5em 3em; }
h1 { margin: .3em 0 .1em; font-size: 1.7em; }
h2 { margin: 1.6em 0 .4em; font-size: 1.2em; border-bottom: 1px solid #ccc; }
.facts { color: #444; margin-top: 0; }
.note, .value { font-size: 12px; fill: #333; }
svg.plot { width: 100%; height: auto; max-width: 720px; display: block; font: 12px system-ui, sans-serif; }
table { border-collapse: collapse; margin: .4em 0; }
th, td { padding: .25em .7em; border-bottom: 1px solid #ddd; text-align: right; }
th { background: #f2f2f2; }
th[colspan] { text-align: center; }
th:first-child, td:first-child, td.text { text-align: left; }
#daily td:first-child { white-space: nowrap; }
td.empty, p.empty { color: #555; font-style: italic; }
form.range, form.signin { display: flex; flex-wrap: wrap; gap: .6em; align-items: end; margin: .8em 0; }
form.signin { flex-direction: column; align-items: start; max-width: 22em; }
label { display: flex; flex-direction: column; font-size: .9em; }
input, button { font: inherit; padding: .3em .5em; }
.message { color: #a00; font-weight: 600; }
.downloads a, .actions a { margin-right: 1.2em; }
.actions form { display: inline-flex; gap: .4em; align-items: end; margin: 0 1.2em .4em 0; }
.archived { background: #fff3cd; padding: .4em .8em; }
.secret { font: 700 1.6em/1.2 ui-monospace, monospace; letter-spacing: .08em; }
form.enrol { display: grid; gap: .6em; max-width: 24em; }
.handout { max-width: 40em; }
.handout .code { font: 700 3.2em/1.1 ui-monospace, monospace; letter-spacing: .15em; margin: .2em 0; }
.handout .left { color: #1f4e9c; font-weight: 700; }
.handout .right { color: #b3261e; font-weight: 700; }
.handout ol li { margin-bottom: .5em; }
.visually-hidden { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0);
  clip-path: inset(50%); white-space: nowrap; }
@media print {
  header.bar, form.range, .downloads, .actions, .noprint { display: none; }
  .handout { max-width: none; font-size: 13pt; }
  .handout .code { font-size: 40pt; }
  main { max-width: none; padding: 0; }
  section { break-inside: avoid; }
  a { color: inherit; text-decoration: none; }
}
)css";

void head(std::string& out, std::string_view title) {
    out +=
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>";
    Html::escape(out, title);
    out += " \u2013 towerpals clinic</title><link rel=\"stylesheet\" href=\"/clinic/style.css\"></head><body>";
}

// Also opens the main element that foot closes, so a page needs it even when nobody is signed in.
// A null viewer gets the Players link alone; one who still has to change the password also gets
// the sign-out button but not the other links.
void bar(std::string& out, const Clinician* viewer) {
    out += "<header class=\"bar\"><a href=\"/clinic/players\">Players</a>";
    if (viewer && !viewer->mustChangePassword) {
        out += "<a href=\"/clinic/enrol\">Enrol a child</a>";
        if (viewer->admin) out += "<a href=\"/clinic/specialists\">Specialists</a><a href=\"/clinic/audit\">Audit</a>";
    }
    if (viewer) {
        out += "<span class=\"who\">Signed in as ";
        Html::escape(out, viewer->name);
        // Signing out is a post with the session's token, not a link, so that merely following or
        // prefetching an address does not end the session.
        out += "</span><form method=\"post\" action=\"/clinic/sign-out\"><input type=\"hidden\" name=\"form\" value=\"";
        Html::escape(out, viewer->formToken);
        out += "\"><button type=\"submit\">Sign out</button></form>";
    }
    out += "</header><main>";
}

// Closes main, body and html in that order, so it must come last, after both head and bar.
void foot(std::string& out) { out += "</main></body></html>\n"; }

// The text is escaped but the class is not, so `cls` must be a literal. Null writes a plain cell,
// which the stylesheet aligns right as a number unless it is the first of its row.
void cell(std::string& out, std::string_view text, const char* cls = nullptr) {
    out += cls ? "<td class=\"" : "<td";
    if (cls) {
        out += cls;
        out += '"';
    }
    out += '>';
    Html::escape(out, text);
    out += "</td>";
}

void cell(std::string& out, long n) { out += "<td>" + std::to_string(n) + "</td>"; }

// Keeps "no figure" apart from zero: an empty value gives a dash, while a zero is printed as a
// number. The index passes an empty unit, since it is no percentage.
void percentCell(std::string& out, const std::optional<double>& value, const char* unit = " %") {
    out += "<td>";
    if (value) {
        Html::number(out, *value, 1);
        out += unit;
    } else {
        out += "\u2013";
    }
    out += "</td>";
}

// Uses the correct answers of both ears. With none at all there is nothing to divide by, and the
// sentence says so instead.
std::string indexReading(const EarPair& ears) {
    const auto li = Laterality::of(ears.left.correct, ears.right.correct);
    return li ? li->reading() : "no correct answers yet, so no index";
}

// The division is done in floating point to keep part minutes: 90,000 ms / 60,000 gives 1.5, where
// whole numbers would give 1.
std::string minutes(std::int64_t ms) { return Html::number(static_cast<double>(ms) / 60000.0, 1) + " min"; }

// The head of a table of both ears, with the columns `after` them; the body follows. With
// `notHeard` each ear gets a column of the trials not heard in full.
void earHeader(std::string& out, const char* first, std::initializer_list<const char*> after = {},
               bool notHeard = false) {
    // `first` and the `after` columns span both heading rows, so the second row holds just the
    // columns of the ears. `first` and `after` go in unescaped, because one caller passes markup;
    // they must be literals. The table body is left open, and the caller has to close it.
    out += "<table><thead><tr><th rowspan=\"2\">";
    out += first;
    out += notHeard ? "</th><th colspan=\"4\">Left ear</th><th colspan=\"4\">Right ear</th>"
                    : "</th><th colspan=\"3\">Left ear</th><th colspan=\"3\">Right ear</th>";
    for (const char* column : after) {
        out += "<th rowspan=\"2\">";
        out += column;
        out += "</th>";
    }
    out += "</tr><tr>";
    for (int ear = 0; ear < 2; ++ear) {
        out += "<th>presented</th>";
        if (notHeard) out += "<th>not heard in full</th>";
        out += "<th>correct</th><th>percent</th>";
    }
    out += "</tr></thead><tbody>";
}

// The cells must follow the order of earHeader and be given the same `notHeard`, or the figures
// slip under the wrong headings. An ear takes three cells without the flag and four with it.
void earCells(std::string& out, const EarPair& p, bool notHeard = false) {
    for (const EarCount* ear : {&p.left, &p.right}) {
        cell(out, ear->presented);
        if (notHeard) cell(out, ear->notHeard);
        cell(out, ear->correct);
        percentCell(out, ear->percent());
    }
}

// A table of both ears per group, with the group's laterality index.
template <typename Group, typename Heading>
void groupTable(std::string& out, const char* first, const std::vector<Group>& groups, Heading heading, bool notHeard) {
    // Group has to derive from EarPair, which supplies the cells and the index; `heading` turns a
    // group into the text of its first cell. With `notHeard` a row has 1 + 2 x 4 + 1 = 10 cells,
    // without it 8.
    earHeader(out, first, {"index"}, notHeard);
    for (const Group& g : groups) {
        out += "<tr>";
        cell(out, heading(g), "text");
        earCells(out, g, notHeard);
        percentCell(out, g.laterality(), "");
        out += "</tr>";
    }
    out += "</tbody></table>";
}

void animalTable(std::string& out, const char* ear, const std::vector<AnimalFigures>& animals) {
    out += "<h3>";
    out += ear;
    out += "</h3>";
    // An ear without animals keeps its heading and gets a sentence, so the reader can tell that
    // the ear was considered.
    if (animals.empty()) {
        out += "<p class=\"empty\">No animals named in this ear's presentations.</p>";
        return;
    }
    out +=
        "<table><thead><tr><th>animal</th><th>presented</th><th>heard in full</th><th>correct</th><th>percent</th>"
        "<th>answered instead</th></tr></thead><tbody>";
    for (const AnimalFigures& a : animals) {
        out += "<tr>";
        cell(out, a.name, "text");
        cell(out, a.presented);
        cell(out, a.heard);
        cell(out, a.correct);
        percentCell(out, a.percent());
        const std::string instead = a.insteadText();
        cell(out, instead.empty() ? "\u2013" : instead, "text");
        out += "</tr>";
    }
    out += "</tbody></table>";
}

// Covers the four combinations of open and closed ends. With both open the result is empty, so
// callers test all() first or fit the text into a sentence that reads well without it. There is no
// leading space; the caller adds one where needed.
std::string rangeText(const DayRange& range) {
    if (range.from && range.to) return "from " + range.from->text() + " to " + range.to->text();
    if (range.from) return "from " + range.from->text() + " on";
    if (range.to) return "up to " + range.to->text();
    return "";
}

// The form has no action and uses GET, so the days end up in the query of the page's own address
// and survive a reload. A date input accepts YYYY-MM-DD as its value, so CivilDate::text has to
// give that form.
void rangeForm(std::string& out, const DayRange& range) {
    out += "<form class=\"range\" method=\"get\"><label>From<input type=\"date\" name=\"from\" value=\"";
    if (range.from) out += range.from->text();
    out += "\"></label><label>To<input type=\"date\" name=\"to\" value=\"";
    if (range.to) out += range.to->text();
    out += "\"></label><button type=\"submit\">Show these days</button>";
    // A link to "?" alone keeps the path and drops the query, which takes both ends of the range
    // away.
    if (!range.all()) out += "<a href=\"?\">All days</a>";
    out += "</form>";
}

// The last level completed, as the pages name it.
std::string levelText(int level) { return level < 0 ? "none yet" : level == 0 ? "tutorial" : std::to_string(level); }

// The message, if any, and the start of a form that posts to `action` with its form token.
void postForm(std::string& out, std::string_view message, const char* action, std::string_view formToken) {
    // The message stands before the form, not in it. The form stays open for the caller's fields
    // and closing tag; `action` is written unescaped and so must be a constant path.
    if (!message.empty()) {
        out += "<p class=\"message\" role=\"alert\">";
        Html::escape(out, message);
        out += "</p>";
    }
    out += "<form class=\"signin\" method=\"post\" action=\"";
    out += action;
    out += "\"><input type=\"hidden\" name=\"form\" value=\"";
    Html::escape(out, formToken);
    out += "\">";
}

}  // namespace

const char* ClinicPages::stylesheet() { return STYLESHEET; }

// Counts whole months first and splits them into years and months. Returns an empty string for a
// date that does not parse or lies after `today`, and callers then show no age.
std::string ClinicPages::age(std::string_view dob, const CivilDate& today) {
    const auto born = CivilDate::parse(dob);
    if (!born) return {};
    int months = (today.year - born->year) * 12 + (today.month - born->month);
    // The running month counts only once the day of birth is reached. Born 2017-05-20 and seen on
    // 2024-03-10: 7 x 12 - 2 = 82 months, less one is 81, which is 6 years 9 months.
    if (today.day < born->day) --months;
    // Must come before the division, which rounds towards zero: -1 month would otherwise become 0
    // years and -1 months.
    if (months < 0) return {};
    const int years = months / 12;
    months %= 12;
    std::string out = std::to_string(years) + (years == 1 ? " year" : " years");
    out += " " + std::to_string(months) + (months == 1 ? " month" : " months");
    return out;
}

// There is no Clinician yet, so the bar gets null and the form token comes as an argument. After a
// refusal the name is filled in again; the password field is always blank.
std::string ClinicPages::signIn(std::string_view formToken, std::string_view message, std::string_view name) {
    std::string out;
    head(out, "Sign in");
    bar(out, nullptr);
    out += "<h1>Sign in</h1><p>The players' training logs are for their specialists only.</p>";
    postForm(out, message, Clinic::SIGN_IN, formToken);
    out += "<label>Name<input name=\"name\" autocomplete=\"username\" required value=\"";
    Html::escape(out, name);
    out +=
        "\"></label><label>Password<input name=\"password\" type=\"password\" autocomplete=\"current-password\" "
        "required></label><button type=\"submit\">Sign in</button></form>";
    foot(out);
    return out;
}

// Serves both a change by choice and the one forced after a one-time password. The minimum length
// in the sentence and in the input's attribute comes from the same constant, so they cannot drift
// apart.
std::string ClinicPages::password(const Clinician& viewer, std::string_view formToken, std::string_view message) {
    std::string out;
    head(out, "Choose a password");
    bar(out, &viewer);
    out += "<h1>Choose a password</h1><p>";
    out += viewer.mustChangePassword ? "The password you were given works only once. " : "";
    out +=
        "Choose one of your own, at least " + std::to_string(ClinicianAccounts::MIN_PASSWORD) + " characters long.</p>";
    postForm(out, message, Clinic::PASSWORD, formToken);
    // Someone with a one-time password is not asked for it here, so the post then has no "current"
    // field.
    if (!viewer.mustChangePassword)
        out +=
            "<label>Current password<input name=\"current\" type=\"password\" autocomplete=\"current-password\" "
            "required></label>";
    out +=
        "<label>New password<input name=\"password\" type=\"password\" autocomplete=\"new-password\" "
        "required minlength=\"" +
        std::to_string(ClinicianAccounts::MIN_PASSWORD) +
        "\"></label><label>The same again<input name=\"repeat\" type=\"password\" autocomplete=\"new-password\" "
        "required></label><button type=\"submit\">Change the password</button></form>";
    foot(out);
    return out;
}

// `archived` chooses the wording alone; the caller must pass the list that belongs to it. The
// specialist's column is added for administrators.
std::string ClinicPages::players(const Clinician& viewer, const std::vector<ClinicPlayer>& players, bool archived) {
    std::string out;
    head(out, archived ? "Archived players" : "Players");
    bar(out, &viewer);
    out += archived ? "<h1>Archived players</h1><p>Hidden from the list, their records kept; their codes no "
                      "longer sign in. <a href=\"/clinic/players\">Back to the players</a></p>"
                    : "<h1>Players</h1><p class=\"actions\"><a href=\"/clinic/enrol\">Enrol a child</a>"
                      "<a href=\"/clinic/players?archived=1\">Archived players</a></p>";
    if (players.empty()) {
        out += archived ? "<p class=\"empty\">No archived players.</p>"
                        : "<p class=\"empty\">No players yet. <a href=\"/clinic/enrol\">Enrol a child</a> to give "
                          "a family its code.</p>";
        // The early return has to close the page itself, or the document would end inside main.
        foot(out);
        return out;
    }
    // Taken once for the whole list, so the ages of all rows refer to the same day even when
    // midnight passes meanwhile.
    const CivilDate today = CivilDate::today();
    out +=
        "<table class=\"players\"><thead><tr><th>Name</th><th>Code</th><th>Age</th><th>Last play</th>"
        "<th>Last level completed</th><th>Days played</th>";
    if (viewer.admin) out += "<th>Specialist</th>";
    out += "</tr></thead><tbody>";
    for (const ClinicPlayer& p : players) {
        out += "<tr><td class=\"text\"><a href=\"/clinic/players/";
        Html::escape(out, p.code);
        out += "\">";
        Html::escape(out, p.name);
        out += "</a></td>";
        cell(out, p.code, "text");
        cell(out, age(p.dob, today), "text");
        // The first 16 characters are the date and time to the minute: "2024-03-10 14:05:09"
        // becomes "2024-03-10 14:05".
        cell(out, p.lastPlayMs ? ClinicFigures::localTimeText(*p.lastPlayMs).substr(0, 16) : "not yet", "text");
        cell(out, levelText(p.level));
        cell(out, p.daysPlayed);
        // Depends on the same test as the heading above the loop; the two must agree for the
        // columns to line up.
        if (viewer.admin) cell(out, p.specialistName.empty() ? "no one yet" : p.specialistName, "text");
        out += "</tr>";
    }
    out += "</tbody></table>";
    foot(out);
    return out;
}

// Lets ClinicForms build pages in the same frame. Main stays open afterwards, so a call to close
// has to end the page.
void ClinicPages::open(std::string& out, std::string_view title, const Clinician* viewer) {
    head(out, title);
    bar(out, viewer);
}

void ClinicPages::close(std::string& out) { foot(out); }

// Writes the facts, the range form, the downloads and the actions first, then the figures if any
// day has presentations, and finally the uploaded progress. `f` and `progress` must already be
// limited to `range`, which is used here just for the wording and the form.
std::string ClinicPages::player(const Clinician& viewer, const ClinicPlayer& p, const ClinicFigures& f,
                                const std::vector<ProgressUpload>& progress, const DayRange& range,
                                std::string_view actions) {
    std::string out;
    // An estimate that spares repeated reallocation, not a limit: 30 days reserve 65,536 + 36,000
    // = 101,536 bytes, and a longer page simply grows.
    out.reserve(64 * 1024 + f.days.size() * 1200);
    head(out, p.name);
    bar(out, &viewer);
    out += "<h1>";
    Html::escape(out, p.name);
    out += "</h1><p class=\"facts\">Code ";
    Html::escape(out, p.code);
    out += " \u00b7 born ";
    Html::escape(out, p.dob);
    const std::string years = age(p.dob, CivilDate::today());
    // Without a usable age the brackets are left out too, and the date of birth stands alone.
    if (!years.empty()) out += " (" + years + ")";
    out += " \u00b7 last level completed ";
    out += levelText(p.level);
    out += p.completed ? " (all levels done)" : "";
    out += " \u00b7 score ";
    Html::number(out, p.score, 0);
    out += " \u00b7 " + std::to_string(p.daysPlayed) + (p.daysPlayed == 1 ? " day" : " days") + " played</p>";
    rangeForm(out, range);
    // These links carry no dates, whatever range the page shows.
    out += "<p class=\"downloads\">Download for a spreadsheet: <a href=\"/clinic/players/";
    Html::escape(out, p.code);
    out += ".csv\">every presentation (CSV)</a><a href=\"/clinic/players/";
    Html::escape(out, p.code);
    out += "/daily.csv\">the daily table (CSV)</a></p>";
    // Inserted as finished HTML, as ClinicForms::actions builds it; escaping it would show the
    // tags as text.
    out += actions;

    // No days means no figures at all, so the plots and tables below are skipped. The sentence
    // names the range if one is set, so that an empty selection is not taken for a player who
    // never trained.
    if (f.days.empty()) {
        out += "<p class=\"empty\">";
        out += range.all() ? "No training has been logged for this player yet."
                           : "No training was logged " + rangeText(range) + ".";
        out += "</p>";
    } else {
        // Decided once from the totals and passed to all the ear tables, so their headings and
        // cells agree and a page has one layout. The extra column appears as soon as one trial of
        // either ear was not heard in full.
        const bool notHeard = f.total.left.notHeard + f.total.right.notHeard > 0;
        out += "<section id=\"overview\"><h2>All the days shown";
        if (!range.all()) out += " (" + rangeText(range) + ")";
        out += "</h2>";
        // The column needs no visible heading, but a screen reader still gets one through the
        // hidden span.
        earHeader(out, "<span class=\"visually-hidden\">days</span>", {}, notHeard);
        out += "<tr>";
        cell(out, std::to_string(f.days.size()) + (f.days.size() == 1 ? " day" : " days"), "text");
        earCells(out, f.total, notHeard);
        // Never begun is a part of not heard, while cut by a pick belongs to the heard: 20
        // presented with 3 not heard leave 17 as the base of the percentage. Both formulas in the
        // text agree: 12 right and 8 left give 4 / 20 x 100 = 20, and p = 0.6 gives (1.2 - 1) x
        // 100 = 20. The wording explains Laterality's method to the reader, so a change there has
        // to be carried over here.
        out += "</tr></tbody></table><p id=\"not-heard\">Not heard in full: " +
               std::to_string(f.total.left.notHeard + f.total.right.notHeard) + " (left " +
               std::to_string(f.total.left.notHeard) + ", right " + std::to_string(f.total.right.notHeard) +
               "), of which " + std::to_string(f.total.left.neverBegan + f.total.right.neverBegan) +
               " never began. A trial whose sound played less than its whole length (stopped early or never "
               "begun) is counted apart and left out of the correct answers, the percentages and the index; a "
               "trial logged without its played length counts as heard. Answered before the sound was over: " +
               std::to_string(f.total.left.cutByPick + f.total.right.cutByPick) + " (left " +
               std::to_string(f.total.left.cutByPick) + ", right " + std::to_string(f.total.right.cutByPick) +
               "): a sound the child's own pick cut short counts as answered, right or wrong as the answer "
               "was.</p>"
               "<p>Laterality index: <strong>" +
               indexReading(f.total) +
               "</strong>. The index is (R \u2212 L) / (R + L) \u00d7 100 of the correct answers, from \u2212100 "
               "to +100: above zero the right ear found more animals, below zero the left ear did, and 0 means "
               "both ears alike. The 95 % interval is a Wilson score interval for the right ear's share of the "
               "correct answers, p = R / (R + L), mapped to the index as (2p \u2212 1) \u00d7 100; an ear "
               "advantage is named only when the interval leaves 0 out.</p></section>";

        // Both plots take f.days as ordered by ClinicFigures, by date; they append their drawing
        // to `out` inside the open section.
        out += "<section id=\"days-plot\"><h2>Percent correct per ear over the days</h2>";
        ClinicPlots::percentOverDays(out, f.days);
        out += "</section><section id=\"laterality-plot\"><h2>Laterality index over the days</h2>";
        ClinicPlots::lateralityOverDays(out, f.days);
        out += "</section>";

        out +=
            "<section id=\"overlap\"><h2>By overlap of the two ears' sounds</h2><p>Whether the weaker ear holds "
            "up when both ears hear at once: 0 is one ear after the other, 1 both together.</p>";
        ClinicPlots::overlapBars(out, f.overlaps);
        // The rows can add up to less than the totals above, because a metric beyond
        // MAX_GROUPED_METRIC is left out of this grouping.
        groupTable(
            out, "overlap", f.overlaps, [](const OverlapFigures& o) { return Html::number(o.overlap, 2); }, notHeard);
        out += "</section>";

        out += "<section id=\"kinds\"><h2>By kind of presentation</h2>";
        groupTable(
            out, "kind", f.kinds, [](const KindFigures& k) { return std::string(ClinicFigures::kindName(k.kind)); },
            notHeard);
        out += "</section>";
        // Shown when at least one of the two pairs has presentations; both rows then appear, so
        // the other may read zero.
        if (!f.nameToLeft.empty() || !f.nameToRight.empty()) {
            out +=
                "<section id=\"mixed\"><h2>Noise and name, by the ear that heard the name</h2><p>Rounds in "
                "which one ear heard an animal's noise and the other a spoken name.</p>";
            // Gives the two pairs a heading while still deriving from EarPair, which is what
            // groupTable needs. It is filled by braces, base first, so it must stay an aggregate
            // without constructors. The headings are literals and outlive the table.
            struct Named : EarPair {
                const char* heading;
            };
            const std::vector<Named> split{{f.nameToLeft, "name to the left ear"},
                                           {f.nameToRight, "name to the right ear"}};
            groupTable(
                out, "name heard by", split, [](const Named& n) { return std::string(n.heading); }, notHeard);
            out += "</section>";
        }

        out += "<section id=\"levels\"><h2>By level</h2>";
        // The test asks whether a level is present, not whether it differs from zero, so level 0
        // prints as 0 and the unknown level as a question mark.
        groupTable(
            out, "level", f.levels,
            [](const LevelFigures& l) { return l.level ? std::to_string(*l.level) : std::string("?"); }, notHeard);
        out += "</section>";

        // The picks listed need not add up to the misses: with 10 heard, 7 correct and "Pig 2",
        // the third miss can be a pick of the other ear's animal, which is not listed.
        out +=
            "<section id=\"animals\"><h2>By animal</h2><p>Each ear's animals: how often each was presented, "
            "heard in full and found, and, when it was heard and missed, what was picked that neither ear "
            "heard.</p>";
        animalTable(out, "Left ear", f.leftAnimals);
        animalTable(out, "Right ear", f.rightAnimals);
        out += "</section>";

        // "Over a minute" puts MAX_PLAY_GAP_MS, 60,000 ms, into words; the sentence has to change
        // with that constant.
        out +=
            "<section id=\"daily\"><h2>Day by day</h2><p>Days in the service's local calendar; play time runs "
            "from each presentation to the next, pauses of over a minute left out.</p>";
        // The two extra columns are filled at the end of each row below, index first and then play
        // time, which makes 9 cells to a row, or 11 with the not-heard columns.
        earHeader(out, "day", {"index", "play time"}, notHeard);
        for (const DayFigures& d : f.days) {
            out += "<tr>";
            cell(out, d.day.text(), "text");
            earCells(out, d, notHeard);
            percentCell(out, d.laterality(), "");
            cell(out, minutes(d.playMs));
            out += "</tr>";
        }
        out += "</tbody></table></section>";
    }

    // Stands outside the branch on days, because progress can have been uploaded for a range in
    // which no training was logged.
    out += "<section id=\"progress\"><h2>Levels and score</h2>";
    if (progress.empty()) {
        out += "<p class=\"empty\">No progress was uploaded";
        // The space is added here because rangeText begins without one; with all days shown
        // nothing is added and the full stop follows directly.
        out += range.all() ? "" : " " + rangeText(range);
        out += ".</p>";
    } else {
        out +=
            "<table><thead><tr><th>received</th><th>level completed</th><th>score</th><th>status</th></tr></thead>"
            "<tbody>";
        for (const ProgressUpload& u : progress) {
            out += "<tr>";
            cell(out, ClinicFigures::localTimeText(u.receivedMs).substr(0, 16), "text");
            cell(out, u.level);
            cell(out, Html::number(u.score, 0));
            cell(out, u.status.empty() ? "\u2013" : u.status);
            out += "</tr>";
        }
        out += "</tbody></table>";
    }
    out += "</section>";
    foot(out);
    return out;
}

// `viewer` may be null for someone not signed in, and the bar then shows no name. Title and
// sentence are escaped, so they can quote what was asked for; neither can hold markup.
std::string ClinicPages::problem(const Clinician* viewer, std::string_view title, std::string_view sentence) {
    std::string out;
    head(out, title);
    bar(out, viewer);
    out += "<h1>";
    Html::escape(out, title);
    out += "</h1><p>";
    Html::escape(out, sentence);
    out += "</p>";
    foot(out);
    return out;
}

}  // namespace service
