/*
 * Builds the HTML of the pages that change things, and the audit's CSV, by appending pieces to one
 * string. A whole page begins with ClinicPages::open and ends with ClinicPages::close, so it
 * shares its bar, stylesheet and closing tags with the rest of the area; actions() returns just a
 * section to be placed inside the child's page. Forms begin with formStart, which leaves the form
 * element open for the caller to add fields, a button and the closing tag. Nothing is stored or
 * checked here: records come in as arguments and text goes out, and a refusal is shown by building
 * the same form again with a message.
 */
#include "service/ClinicForms.h"

#include "service/ClinicCsv.h"
#include "service/ClinicFigures.h"
#include "service/ClinicPages.h"
#include "service/Html.h"
#include "service/Store.h"

namespace service {

namespace {

// Names, codes, paths and messages pass through this, in element text and in quoted attributes
// alike. What is appended to a page with += goes out as markup, so that is kept for literals and
// numbers.
void text(std::string& out, std::string_view s) { Html::escape(out, s); }

// An empty message writes nothing, so a form shown for the first time has no alert paragraph.
void message(std::string& out, std::string_view m) {
    if (m.empty()) return;
    out += "<p class=\"message\" role=\"alert\">";
    text(out, m);
    out += "</p>";
}

// The start of a post form to `action` with the session's token.
void formStart(std::string& out, const Clinician& viewer, std::string_view action, const char* cls = nullptr) {
    // The path is escaped because it can hold a player's code. The class is not, so it must be a
    // literal; null leaves the attribute out.
    out += "<form method=\"post\" action=\"";
    text(out, action);
    out += "\"";
    if (cls) {
        out += " class=\"";
        out += cls;
        out += "\"";
    }
    // The token travels back with the post as the field named "form", the same name ClinicPages
    // gives it in its own forms.
    out += "><input type=\"hidden\" name=\"form\" value=\"";
    text(out, viewer.formToken);
    out += "\">";
}

// Joins the code into the path unescaped, so the result has to go through text() or formStart
// before it reaches the page. Code AB12 with rest "/edit" gives /clinic/players/AB12/edit.
std::string playerPath(const ClinicPlayer& p, std::string_view rest = {}) {
    return "/clinic/players/" + p.code + std::string(rest);
}

// Shared by enrolment and edit, so both post the same field names. The values are strings, which
// lets a refused entry go back into the form without having been parsed.
void fields(std::string& out, const EnrolFields& f, bool withLevel) {
    out += "<label>Child's name<input name=\"name\" required maxlength=\"100\" autocomplete=\"off\" value=\"";
    text(out, f.name);
    out += "\"></label><label>Date of birth<input name=\"dob\" type=\"date\" required value=\"";
    text(out, f.dob);
    out += "\"></label>";
    // The edit form passes false, so its post carries no level at all. The bounds are applied by
    // the browser before it posts.
    if (withLevel) {
        out +=
            "<label>Last level completed (-1 starts with the tutorial)<input name=\"level\" type=\"number\" "
            "min=\"-1\" max=\"" +
            std::to_string(Store::MAX_LEVEL) + "\" required value=\"";
        text(out, f.level);
        out += "\"></label>";
    }
}

}  // namespace

// With default EnrolFields the name and date are blank and the level shows -1; after a refusal `f`
// holds what was typed and `m` the reason.
std::string ClinicForms::enrol(const Clinician& viewer, const EnrolFields& f, std::string_view m) {
    std::string out;
    ClinicPages::open(out, "Enrol a child", &viewer);
    out +=
        "<h1>Enrol a child</h1><p>The child gets a code of their own to sign in to the game with; you see it "
        "once, on the next page, with a handout to print for the family.</p>";
    message(out, m);
    formStart(out, viewer, "/clinic/enrol", "enrol");
    fields(out, f, true);
    out += "<button type=\"submit\">Enrol</button></form>";
    ClinicPages::close(out);
    return out;
}

// The player must already carry its code, since the page shows it and builds the links to the
// handout and the child's page from it.
std::string ClinicForms::enrolled(const Clinician& viewer, const ClinicPlayer& p) {
    std::string out;
    ClinicPages::open(out, "Enrolled", &viewer);
    out += "<h1>";
    text(out, p.name);
    out +=
        " is enrolled</h1><p>The child's code (shown in full here and on the handout; note it now):</p>"
        "<p class=\"secret\">";
    text(out, p.code);
    out += "</p><p class=\"actions\"><a href=\"";
    text(out, playerPath(p, "/handout"));
    out += "\">Print the handout for the family</a><a href=\"";
    text(out, playerPath(p));
    out += "\">The child's page</a><a href=\"/clinic/enrol\">Enrol another child</a></p>";
    ClinicPages::close(out);
    return out;
}

// Laid out for paper: the stylesheet's print rules hide the bar and the "noprint" line and set the
// code in larger type. On the screen the same page keeps its way back.
std::string ClinicForms::handout(const Clinician& viewer, const ClinicPlayer& p, std::string_view serviceUrl) {
    std::string out;
    ClinicPages::open(out, "Handout", &viewer);
    out += "<div class=\"handout\"><p class=\"noprint actions\"><a href=\"";
    text(out, playerPath(p));
    out +=
        "\">Back to the child's page</a> Print this page for the family (one sheet).</p>"
        "<h1>towerpals for ";
    text(out, p.name);
    out += "</h1><p>Your child's code:</p><p class=\"code\">";
    text(out, p.code);
    out +=
        "</p><h2>Getting started</h2><ol>"
        "<li>Install towerpals on the computer your child will play on, as your clinic explains.</li>"
        "<li>Start towerpals from the computer's menu of programs.</li>"
        "<li>Choose a new player and type the code above. Letters and digits only; capitals or small "
        "letters both work.</li>";
    // Without an address this step is left out. The list numbers itself, so the sheet then has
    // three steps instead of four and nothing else needs changing.
    if (!serviceUrl.empty()) {
        out += "<li>If towerpals asks where its service is, give it <strong>";
        text(out, serviceUrl);
        out += "</strong>.</li>";
    }
    out +=
        "</ol><h2>Headphones</h2><p>Put the headphones on the right way round: the "
        "<span class=\"left\">blue side on the left ear</span> and the <span class=\"right\">red side on the "
        "right ear</span>. The game checks them with your child before it starts.</p>"
        "<h2>Every day</h2><p>Play once a day, about ";
    // This is wording only and sets no limit, so it has to be kept in step with the limit the game
    // applies.
    out += DAILY_LIMIT_TEXT;
    out +=
        ". The game stops by itself when the day's time is up; come back the next day.</p>"
        "<p>Questions? Ask ";
    // A child without a specialist gets the name of whoever opened the handout, so the family
    // still has someone to ask for.
    text(out, p.specialistName.empty() ? viewer.name : p.specialistName);
    out += " at your clinic.</p></div>";
    ClinicPages::close(out);
    return out;
}

// `p` gives the path to post to and `f` the values to show. They are separate because after a
// refusal the typed values can differ from the child's record.
std::string ClinicForms::edit(const Clinician& viewer, const ClinicPlayer& p, const EnrolFields& f,
                              std::string_view m) {
    std::string out;
    ClinicPages::open(out, "Edit", &viewer);
    out += "<h1>Edit the child's details</h1><p>The code stays the same.</p>";
    message(out, m);
    formStart(out, viewer, playerPath(p, "/edit"), "enrol");
    fields(out, f, false);
    out += "<button type=\"submit\">Save</button></form><p><a href=\"";
    text(out, playerPath(p));
    out += "\">Back without saving</a></p>";
    ClinicPages::close(out);
    return out;
}

// Returns a bare section without head or foot. ClinicPages::player inserts it as it stands, so
// variable text has to be escaped here. viewer.admin decides whether the erase link and the move
// form are drawn.
std::string ClinicForms::actions(const Clinician& viewer, const ClinicPlayer& p,
                                 const std::vector<Clinician>& specialists) {
    std::string out = "<section id=\"manage\" class=\"actions\"><h2>Manage</h2>";
    if (p.archived) out += "<p class=\"archived\">Archived: hidden from the list; the code no longer signs in.</p>";
    out += "<p><a href=\"";
    text(out, playerPath(p, "/handout"));
    out += "\">Handout for the family</a><a href=\"";
    text(out, playerPath(p, "/edit"));
    out += "\">Edit name and date of birth</a><a href=\"";
    text(out, playerPath(p, "/export.json"));
    out += "\">Everything as one file (JSON)</a>";
    if (viewer.admin) {
        out += "<a href=\"";
        text(out, playerPath(p, "/erase"));
        out += "\">Erase\u2026</a>";
    }
    out += "</p>";
    // One form serves both directions. The path and the button's wording each depend on p.archived
    // and must change together: an archived child gets /restore with "Bring back", another gets
    // /archive with "Archive".
    formStart(out, viewer, playerPath(p, p.archived ? "/restore" : "/archive"));
    out += p.archived ? "<button type=\"submit\">Bring back</button></form>"
                      : "<button type=\"submit\">Archive</button></form>";
    if (viewer.admin) {
        formStart(out, viewer, playerPath(p, "/move"));
        out += "<label>Specialist<select name=\"specialist\"><option value=\"\"";
        // The present choice is marked so that posting the form untouched names the same
        // specialist again. `specialists` therefore has to include the child's own one: when no
        // option is marked, a browser selects the first, "no one".
        if (!p.specialistId) out += " selected";
        out += ">no one</option>";
        for (const Clinician& c : specialists) {
            out += "<option value=\"" + std::to_string(c.id) + "\"";
            if (p.specialistId == c.id) out += " selected";
            out += ">";
            text(out, c.name);
            out += "</option>";
        }
        out += "</select></label><button type=\"submit\">Move</button></form>";
    }
    out += "</section>";
    return out;
}

// Nothing is removed by showing this page; it asks for the child's code and posts it. The code
// field takes no earlier value, so after a refusal the code has to be typed anew.
std::string ClinicForms::erase(const Clinician& viewer, const ClinicPlayer& p, std::string_view m) {
    std::string out;
    ClinicPages::open(out, "Erase", &viewer);
    out += "<h1>Erase ";
    text(out, p.name);
    out +=
        "</h1><p>Erasing removes the child and every session, event and progress upload for good. The audit "
        "keeps its rows, which name the child only by a number that nothing links to a person any more.</p>"
        "<p><strong>First <a href=\"";
    text(out, playerPath(p, "/export.json"));
    out += "\">download everything as one file</a></strong>, for the family or the records.</p>";
    message(out, m);
    formStart(out, viewer, playerPath(p, "/erase"), "enrol");
    out +=
        "<label>Type the child's code to confirm<input name=\"code\" required autocomplete=\"off\" "
        "spellcheck=\"false\"></label><button type=\"submit\">Erase for good</button></form><p><a href=\"";
    text(out, playerPath(p));
    out += "\">Back without erasing</a></p>";
    ClinicPages::close(out);
    return out;
}

std::string ClinicForms::specialists(const Clinician& viewer, const std::vector<Clinician>& accounts,
                                     std::string_view m) {
    std::string out;
    ClinicPages::open(out, "Specialists", &viewer);
    out += "<h1>Specialists</h1>";
    message(out, m);
    out +=
        "<table><thead><tr><th>Name</th><th>Role</th><th>Password</th><th>New one-time password</th></tr>"
        "</thead><tbody>";
    for (const Clinician& c : accounts) {
        out += "<tr><td class=\"text\">";
        text(out, c.name);
        out += "</td><td class=\"text\">";
        out += c.admin ? "administrator" : "specialist";
        out += "</td><td class=\"text\">";
        // Tells the state of the password, not its text: mustChangePassword means that an issued
        // one is still waiting to be replaced.
        out += c.mustChangePassword ? "one-time, not yet replaced" : "their own";
        out += "</td><td class=\"text\">";
        // A row needs a form of its own because the path names the account: id 7 posts to
        // /clinic/specialists/7/reset. The form lies wholly inside one cell, as HTML does not
        // allow it to wrap the cells of a row.
        formStart(out, viewer, "/clinic/specialists/" + std::to_string(c.id) + "/reset");
        out += "<button type=\"submit\">Issue one for ";
        text(out, c.name);
        out += "</button></form></td></tr>";
    }
    out += "</tbody></table><h2>Add a specialist</h2>";
    formStart(out, viewer, "/clinic/specialists", "enrol");
    // A browser leaves an unticked checkbox out of the post, so "admin" arrives as 1 or not at
    // all.
    out +=
        "<label>Sign-in name<input name=\"name\" required maxlength=\"100\" autocomplete=\"off\"></label>"
        "<label class=\"check\"><span><input type=\"checkbox\" name=\"admin\" value=\"1\"> an administrator "
        "(sees every child, runs the accounts)</span></label><button type=\"submit\">Add</button></form>";
    ClinicPages::close(out);
    return out;
}

// `password` is the plain text, handed in by the caller. It is escaped like other text, so a
// character such as & or < appears on the page just as it has to be typed.
std::string ClinicForms::oneTimePassword(const Clinician& viewer, std::string_view name, std::string_view password) {
    std::string out;
    ClinicPages::open(out, "One-time password", &viewer);
    out += "<h1>One-time password for ";
    text(out, name);
    out +=
        "</h1><p>Shown only this once. It opens one session, which must choose a password of its own.</p>"
        "<p class=\"secret\">";
    text(out, password);
    out += "</p><p><a href=\"/clinic/specialists\">Back to the specialists</a></p>";
    ClinicPages::close(out);
    return out;
}

// `limit` is only printed, not applied: the rows must arrive already cut to it and newest first.
// Given 520 rows and a limit of 500, the table would show all 520 under the words "the latest
// 500".
std::string ClinicForms::audit(const Clinician& viewer, const std::vector<AuditEntry>& rows, std::size_t limit) {
    std::string out;
    ClinicPages::open(out, "Audit", &viewer);
    out +=
        "<h1>Audit</h1><p>Every sign-in, every look at a child's records and every change, newest first (the "
        "latest " +
        std::to_string(limit) +
        "; <a href=\"/clinic/audit.csv\">all of it as CSV</a>). Children are named by "
        "number only.</p>";
    if (rows.empty()) {
        out += "<p class=\"empty\">Nothing recorded yet.</p>";
    } else {
        out +=
            "<table class=\"audit\"><thead><tr><th>When</th><th>Who</th><th>From</th><th>What</th>"
            "<th>Child</th><th>Detail</th></tr></thead><tbody>";
        for (const AuditEntry& e : rows) {
            out += "<tr><td class=\"text\">";
            text(out, ClinicFigures::localTimeText(e.atMs));
            out += "</td><td class=\"text\">";
            text(out, e.clinician.empty() ? "(unknown name)" : e.clinician);
            out += "</td><td class=\"text\">";
            text(out, e.address);
            out += "</td><td class=\"text\">";
            text(out, e.action);
            out += "</td><td>";
            // An entry that concerns no child leaves the cell empty, but the cell is still
            // written, which keeps the detail under its own heading.
            if (e.playerId) out += "#" + std::to_string(*e.playerId);
            out += "</td><td class=\"text\">";
            text(out, e.detail);
            out += "</td></tr>";
        }
        out += "</tbody></table>";
    }
    ClinicPages::close(out);
    return out;
}

// Writes one line for each entry in the order given, with the fields in the order of the heading
// line; a new column has to be added in both places. The time stands twice because local time
// repeats an hour when clocks go back, while the milliseconds stay unambiguous.
std::string ClinicForms::auditCsv(const std::vector<AuditEntry>& rows) {
    std::string out = "at,at_ms,clinician_id,clinician,address,action,player_id,detail\r\n";
    for (const AuditEntry& e : rows) {
        out += ClinicFigures::localTimeText(e.atMs) + "," + std::to_string(e.atMs) + ",";
        // An unset id writes nothing between its commas, so the later fields keep their places:
        // the line goes on from at_ms with ",," and then the clinician.
        if (e.clinicianId) out += std::to_string(*e.clinicianId);
        out += ',';
        // Free text goes through ClinicCsv::text, while the ids and times are written directly,
        // having no commas or quotes in them.
        ClinicCsv::text(out, e.clinician);
        out += ',';
        ClinicCsv::text(out, e.address);
        out += ',';
        ClinicCsv::text(out, e.action);
        out += ',';
        if (e.playerId) out += std::to_string(*e.playerId);
        out += ',';
        ClinicCsv::text(out, e.detail);
        out += "\r\n";
    }
    return out;
}

}  // namespace service
