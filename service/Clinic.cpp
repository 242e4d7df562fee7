/*
 * Answers the requests of the specialists' web area under /clinic: handle picks a branch by method
 * and path, and that branch fills the one WebReply it returns. Behind the sign-in a branch first
 * asks viewer or reader who is there, and stops when reader has already filled in a refusal. A
 * post must then carry the token of the area's own form before it changes anything. The accounts,
 * the records and the audit trail share the store's path, so what is written through the store is
 * what the records read back.
 */
#include "service/Clinic.h"

#include <chrono>
#include <cmath>
#include <map>

#include "runtime/core/Trace.h"
#include "service/ClinicCsv.h"
#include "service/ClinicForms.h"
#include "service/ClinicPages.h"
#include "service/FormBody.h"
#include "service/MediaType.h"
#include "service/PlayerCode.h"
#include "service/Store.h"
#include "service/TextNumber.h"

namespace service {

namespace {

const char* const HTML_TYPE = "text/html; charset=utf-8";
const char* const CSV_TYPE = "text/csv; charset=utf-8";
// The trailing slash keeps the list apart from the children: "/clinic/players" does not start with
// this prefix, "/clinic/players/" and all below it do.
const std::string PLAYER_PREFIX = std::string(Clinic::PLAYERS) + "/";

// Wall-clock time in milliseconds since 1970, used for sessions, sign-in waits, audit rows and
// exports. It follows the system clock, so it can jump when that is set.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// What every answer of the area carries: nothing cached, nothing framed or sniffed, no
// script and no address leaking to another site.
void guard(WebReply& res) {
    res.set("Cache-Control", "no-store");
    res.set("X-Content-Type-Options", "nosniff");
    // Not "no-referrer": under it the browser sends its own posts with Origin "null".
    res.set("Referrer-Policy", "same-origin");
    // Says the same as frame-ancestors below, for browsers that do not know that directive.
    res.set("X-Frame-Options", "DENY");
    // With default-src 'none' and no script-src, pages cannot run scripts at all, and style-src
    // 'self' refuses inline styles. New markup has to work with the served stylesheet and plain
    // forms.
    res.set("Content-Security-Policy",
            "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
            "frame-ancestors 'none'; base-uri 'none'");
}

// Headers set on the reply before this call stay in it. The callers rely on that: newFormToken
// adds its cookie while the body is still being built as an argument.
void html(WebReply& res, int status, std::string body) {
    guard(res);
    res.status = status;
    res.content(std::move(body), HTML_TYPE);
}

// 303 makes the browser fetch the target with GET even after a post, so reloading the page that
// follows does not send the form again. The target goes unescaped into the header and the link;
// callers pass the area's own paths, at most with a stored player code behind them.
void redirect(WebReply& res, const std::string& to) {
    guard(res);
    res.status = 303;
    res.set("Location", to);
    res.content("<!DOCTYPE html><title>See other</title><a href=\"" + to + "\">Continue</a>\n", HTML_TYPE);
}

// Takes the first cookie of that name; a missing one and an empty one both give "". For "a=1;
// b=x=y" the first turn takes "a=1", the second drops the space before "b" and splits at the first
// '=', so b is "x=y".
std::string cookie(const WebRequest& req, std::string_view name) {
    const std::string header = req.header("Cookie");
    std::string_view rest = header;
    while (!rest.empty()) {
        const auto end = rest.find(';');
        std::string_view pair = rest.substr(0, end);
        // Without this case the last pair would never end the loop: find gave npos, and npos + 1
        // wraps to 0, which would start again at the front.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
    }
    return {};
}

// Decides both the Secure mark on cookies and the scheme of this site's own origin. A TLS front
// end has to send exactly "https" here; otherwise the own origin comes out as http, the browser's
// Origin says https, and sameOrigin refuses the post.
bool behindTls(const WebRequest& req) { return req.header("X-Forwarded-Proto") == "https"; }

// HttpOnly, SameSite=Strict and limited to the area; Secure once a TLS front end serves it.
void setCookie(const WebRequest& req, WebReply& res, const char* name, const std::string& value,
               std::int64_t maxAgeSeconds) {
    // A lifetime of 0 makes the browser drop the cookie, which is how the callers clear one. The
    // path and name must stay the same for that, or the old cookie would remain.
    std::string c = std::string(name) + "=" + value +
                    "; Path=/clinic/; HttpOnly; SameSite=Strict; Max-Age=" + std::to_string(maxAgeSeconds);
    if (behindTls(req)) c += "; Secure";
    // Added, not set, because one reply can carry two cookies: a sign-in sends the session and
    // clears the form token.
    res.add("Set-Cookie", c);
}

// Changes ASCII letters only and does not depend on the locale, which is enough for schemes and
// host names.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// "scheme://host[:port]" in lower case and without the scheme's default port; empty for
// anything else.
std::string originOf(std::string_view scheme, std::string_view authority) {
    std::string s = lower(scheme), a = lower(authority);
    if (s != "http" && s != "https") return {};
    // An authority with a path, query, fragment, user name or space in it is not a plain host and
    // port, so it counts as no origin.
    if (a.empty() || a.find_first_of("/?#@ ") != std::string::npos) return {};
    const std::string defaultPort = s == "http" ? ":80" : ":443";
    if (a.ends_with(defaultPort)) a.resize(a.size() - defaultPort.size());
    return s + "://" + a;
}

// The origin of a URL as Origin or Referer send it; empty when it is not one.
std::string originOfUrl(std::string_view url) {
    const auto s = url.find("://");
    if (s == std::string_view::npos) return {};
    const std::string_view rest = url.substr(s + 3);
    return originOf(url.substr(0, s), rest.substr(0, rest.find_first_of("/?#")));
}

// A post that a page of another site made the browser send is refused. Browsers name the
// sender in Sec-Fetch-Site and Origin (or at least Referer), which must be this very
// scheme, host and port; clients that send none of them are left to the form token.
bool sameOrigin(const WebRequest& req) {
    const std::string site = req.header("Sec-Fetch-Site");
    // "none" is what browsers send when the user started the request, not a page. "same-site" is
    // refused along with "cross-site": a neighbouring subdomain is still another site here.
    if (!site.empty() && site != "same-origin" && site != "none") return false;
    // When Host is missing or malformed this is empty, and a post that names its sender is
    // refused, since there is nothing to compare it with. Without the check for empty, two
    // unreadable values would count as equal.
    const std::string own = originOf(behindTls(req) ? "https" : "http", req.header("Host"));
    const std::string origin = req.header("Origin");
    if (!origin.empty()) return !own.empty() && originOfUrl(origin) == own;
    const std::string referer = req.header("Referer");
    if (!referer.empty()) return !own.empty() && originOfUrl(referer) == own;
    return true;
}

// Other encodings, multipart among them, are not read as forms; such a post ends as a refusal in
// formWithToken.
bool isFormPost(const WebRequest& req) {
    return isMediaType(req.header("Content-Type"), "application/x-www-form-urlencoded");
}

// Tested before PlayerCode::normalise, so that a path holds nothing but letters and digits of the
// exact length, whatever else normalise may accept. The code typed to confirm an erasure goes to
// normalise without this test.
bool isCodeShape(std::string_view s) {
    if (s.size() != PlayerCode::LENGTH) return false;
    for (const char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// What a path under /clinic/players/ names: a child's code and what of it; none when it
// names nothing that can be a player.
enum class Part { Page, EventsCsv, DailyCsv, Handout, Edit, Archive, Restore, Move, Export, Erase };

// The code is the normalised form, not the text of the path. A path without a known suffix leaves
// Page in place.
struct PlayerPath {
    std::string code;
    Part what = Part::Page;
};

// The first matching suffix wins, so ".csv" must stay last: "/daily.csv" ends with it too, and
// would otherwise leave "CODE/daily", which has no code shape. Page has no row, which is why
// suffixOf gives "" for it.
const struct {
    const char* suffix;
    Part part;
} PARTS[] = {{"/daily.csv", Part::DailyCsv}, {"/handout", Part::Handout}, {"/edit", Part::Edit},
             {"/archive", Part::Archive},    {"/restore", Part::Restore}, {"/move", Part::Move},
             {"/export.json", Part::Export}, {"/erase", Part::Erase},     {".csv", Part::EventsCsv}};

std::optional<PlayerPath> parsePlayerPath(std::string_view rest) {
    PlayerPath p;
    for (const auto& part : PARTS)
        if (rest.ends_with(part.suffix)) {
            rest.remove_suffix(std::string_view(part.suffix).size());
            p.what = part.part;
            break;
        }
    if (!isCodeShape(rest)) return std::nullopt;
    const auto code = PlayerCode::normalise(rest);
    if (!code) return std::nullopt;
    p.code = *code;
    return p;
}

const char* suffixOf(Part part) {
    for (const auto& p : PARTS)
        if (p.part == part) return p.suffix;
    return "";
}

// A date of the range as the form sends it: absent or empty is an open end.
bool readDate(const WebRequest& req, const char* name, std::optional<CivilDate>& out) {
    const std::string text = req.param(name);
    if (text.empty()) return true;
    out = CivilDate::parse(text);
    return out.has_value();
}

// Before a session exists (the sign-in), a fresh token each time the form is shown, in the
// form and in a cookie of its own; a post whose two copies differ did not come from the form.
std::string newFormToken(const WebRequest& req, WebReply& res) {
    // The cookie holds one token, so each showing replaces the one before. With the form open in
    // two tabs, the earlier one no longer matches and is refused. The cookie lives for 3600
    // seconds, and a form left open for longer than an hour fails the same way.
    std::string token = ClinicianAccounts::randomToken();
    setCookie(req, res, Clinic::FORM_COOKIE, token, 3600);
    return token;
}

using Form = std::map<std::string, std::string>;

// The form of a post that this site's own page sent, carrying `expected`; none otherwise.
std::optional<Form> formWithToken(const WebRequest& req, const std::string& expected) {
    // A wrong content type, an unreadable body, a foreign sender and a wrong token all give the
    // same empty result, so callers show one message for all of them.
    auto form = isFormPost(req) ? parseFormBody(req.body) : std::nullopt;
    if (!form || !sameOrigin(req)) return std::nullopt;
    const auto token = form->find("form");
    // The test for an empty token matters when the cookie is missing: expected is then "", and a
    // post with an empty "form" field would otherwise match it.
    if (token == form->end() || expected.empty() || !ClinicianAccounts::sameSecret(token->second, expected))
        return std::nullopt;
    return form;
}

// A form of the sign-in page, whose token is in its cookie.
std::optional<Form> ownForm(const WebRequest& req) { return formWithToken(req, cookie(req, Clinic::FORM_COOKIE)); }

// A field that was not sent reads as "". An unticked box, which browsers leave out of the post,
// therefore needs no case of its own.
std::string field(const Form& form, const char* name) {
    const auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
}

}  // namespace

// The three helpers take their path and busy timeout from the store, so all four work on the same
// data: enrol adds a child through _store and reads it back through _records.
Clinic::Clinic(Store& store)
    : _store(store),
      _accounts(store.path(), store.busyTimeoutMs()),
      _records(store.path(), store.busyTimeoutMs()),
      _audit(store.path(), store.busyTimeoutMs()) {}

// The slash is part of the test so that a path such as "/clinics" is not taken for the area.
bool Clinic::owns(std::string_view path) { return path == "/clinic" || path.starts_with("/clinic/"); }

// Gives the text of a path as it may appear in a trace, or none outside the area. Known paths pass
// unchanged; anything that could hold a code, an account or free text is masked or replaced.
// "/clinic/specialists/7/reset" becomes "/clinic/specialists/(an account)", while a child's path
// keeps its suffix behind the masked code.
std::optional<std::string> Clinic::tracePath(const std::string& path) {
    if (!owns(path)) return std::nullopt;
    for (const char* known : {"/clinic", "/clinic/", SIGN_IN, SIGN_OUT, PASSWORD, PLAYERS, STYLESHEET, ENROL,
                              SPECIALISTS, AUDIT, AUDIT_CSV})
        if (path == known) return path;
    if (path.starts_with(std::string(SPECIALISTS) + "/")) return std::string(SPECIALISTS) + "/(an account)";
    if (!path.starts_with(PLAYER_PREFIX)) return std::string("/clinic/(another path)");
    const auto p = parsePlayerPath(std::string_view(path).substr(PLAYER_PREFIX.size()));
    if (!p) return PLAYER_PREFIX + "(not a code)";
    return PLAYER_PREFIX + rt::Trace::maskCode(p->code) + suffixOf(p->what);
}

// Exact paths and prefixes are tried in turn, and each branch also tests the method. A known path
// with the wrong method, such as GET on the sign-out, therefore falls through to unknown. HEAD
// takes the same way as GET, audit rows included.
WebReply Clinic::handle(const WebRequest& req) {
    WebReply res;
    const std::string& path = req.path;
    const bool get = req.method == "GET" || req.method == "HEAD";
    const bool post = req.method == "POST";
    // Served without a session, because the sign-in page needs it too. The cache header comes
    // after guard, which has just set no-store; the other order would leave the stylesheet
    // uncached.
    if (get && path == STYLESHEET) {
        guard(res);
        res.set("Cache-Control", "max-age=3600");
        res.content(ClinicPages::stylesheet(), "text/css; charset=utf-8");
    } else if (get && (path == "/clinic" || path == "/clinic/")) {
        redirect(res, viewer(req) ? PLAYERS : SIGN_IN);
    } else if (path == SIGN_IN && (get || post)) {
        get ? signInPage(req, res) : signIn(req, res);
    } else if (path == PASSWORD && (get || post)) {
        get ? passwordPage(req, res) : changePassword(req, res);
    } else if (path == SIGN_OUT && post) {
        signOut(req, res);
    } else if (path == PLAYERS && get) {
        playerList(req, res);
    } else if (path.starts_with(PLAYER_PREFIX) && (get || post)) {
        playerRoute(req, res);
    } else if (path == ENROL && (get || post)) {
        enrol(req, res);
    } else if ((path == SPECIALISTS && (get || post)) || (path.starts_with(std::string(SPECIALISTS) + "/") && post)) {
        specialists(req, res);
    } else if ((path == AUDIT || path == AUDIT_CSV) && get) {
        auditPage(req, res);
    } else {
        unknown(req, res);
    }
    return res;
}

// Tells who the session cookie belongs to, even when that account still has to change its
// password. Pages with data go through reader, which is stricter.
std::optional<Clinician> Clinic::viewer(const WebRequest& req) {
    const std::string token = cookie(req, SESSION_COOKIE);
    if (token.empty()) return std::nullopt;
    return _accounts.session(token, nowMs());
}

// Gives the account that may read on, or fills in the reply and gives none; the caller must then
// return without touching the reply. An account that must change its password is sent to that page
// first. With data set the refusal is a 401 in plain text, since a redirect would put a sign-in
// page into a file meant to be CSV or JSON.
std::optional<Clinician> Clinic::reader(const WebRequest& req, WebReply& res, bool data) {
    auto who = viewer(req);
    if (who && !who->mustChangePassword) return who;
    if (data) {
        guard(res);
        res.status = 401;
        res.content("Sign in at /clinic/sign-in first.\n", "text/plain; charset=utf-8");
    } else {
        redirect(res, who ? PASSWORD : SIGN_IN);
    }
    return std::nullopt;
}

// Puts a new token in the form and its cookie each time, so a refused sign-in can be tried again
// at once. The name typed is shown again, the password is not passed on.
void Clinic::showSignIn(const WebRequest& req, WebReply& res, int status, std::string_view message,
                        std::string_view name) {
    html(res, status, ClinicPages::signIn(newFormToken(req, res), message, name));
}

void Clinic::signInPage(const WebRequest& req, WebReply& res) {
    // An account that still owes a password change goes this way too; reader then sends it on from
    // the list to the password page.
    if (viewer(req)) return redirect(res, PLAYERS);
    showSignIn(req, res, 200, {}, {});
}

// Checks the form, then lets the accounts judge name and password. Success opens a session; a wait
// and a refusal are audited and show the form again with 429 or 401.
void Clinic::signIn(const WebRequest& req, WebReply& res) {
    const auto form = ownForm(req);
    if (!form) {
        rt::Trace::write("Clinic::signIn refused: not this site's form, or an expired one");
        return showSignIn(req, res, 403, "Please sign in again with this page's own form.", {});
    }
    const std::string name = field(*form, "name");
    const SignInResult r = _accounts.signIn(name, field(*form, "password"), nowMs(), req.remoteAddress);
    switch (r.outcome) {
        case SignInOutcome::SignedIn: {
            rt::Trace::write("Clinic::signIn: a specialist signed in");
            // The row is written before the session is opened, so if the audit throws, no session
            // is left behind.
            audit(req, &r.clinician, "sign-in", std::nullopt);
            const std::string token = _accounts.openSession(r.clinician.id, nowMs());
            redirect(res, r.clinician.mustChangePassword ? PASSWORD : PLAYERS);
            setCookie(req, res, SESSION_COOKIE, token, ClinicianAccounts::SESSION_MS / 1000);
            setCookie(req, res, FORM_COOKIE, "", 0);
            return;
        }
        // The wait is rounded up to whole seconds: 1 ms gives 1, 1500 ms gives 2499 / 1000 = 2,
        // and 2000 ms stays 2. Rounding down would invite a retry that still comes too soon.
        case SignInOutcome::Throttled: {
            rt::Trace::write("Clinic::signIn refused unchecked: too soon after failed sign-ins");
            // The waits are counted for names with and without accounts alike: this tells no
            // name apart either.
            const std::int64_t seconds = (r.waitMs + 999) / 1000;
            auditRefusal(req, name, "sign-in refused: too soon after failures");
            res.set("Retry-After", std::to_string(seconds));
            return showSignIn(req, res, 429,
                              "Too many failed sign-ins. Please wait " + std::to_string(seconds) +
                                  (seconds == 1 ? " second" : " seconds") + " before you try again.",
                              name);
        }
        // Leaves the switch for the shared 401 below, whose text does not say whether the name or
        // the password was wrong.
        case SignInOutcome::Refused:
            rt::Trace::write("Clinic::signIn refused: wrong name or password");
            auditRefusal(req, name, "sign-in refused");
            break;
    }
    showSignIn(req, res, 401, "The name or the password is not right.", name);
}

// A refused sign-in names the account it was for, when there is one; the text typed for an
// unknown name (a password typed in the wrong box, perhaps) is never kept.
void Clinic::auditRefusal(const WebRequest& req, const std::string& name, const char* action) {
    // The account is built just far enough for auditEntry, which reads its id and name. Without an
    // id the row gets a null account, and the typed name goes no further than the lookup and the
    // form shown again.
    const auto id = _accounts.idOf(name);
    Clinician who;
    if (id) who = Clinician{*id, name, false, false, {}};
    audit(req, id ? &who : nullptr, action, std::nullopt);
}

// Without a valid session there is nothing to protect, so the leftover cookie is cleared with no
// token asked for. With one, the post needs the session's own token, or another site's page could
// sign the specialist out.
void Clinic::signOut(const WebRequest& req, WebReply& res) {
    const std::string token = cookie(req, SESSION_COOKIE);
    const auto who = viewer(req);
    if (!who) {
        redirect(res, SIGN_IN);
        setCookie(req, res, SESSION_COOKIE, "", 0);
        return;
    }
    if (!formWithToken(req, who->formToken))
        return html(res, 403,
                    ClinicPages::problem(&*who, "Not signed out", "Please use the page's own Sign out button."));
    _accounts.closeSession(token);
    redirect(res, SIGN_IN);
    setCookie(req, res, SESSION_COOKIE, "", 0);
}

// Uses viewer, not reader: reader sends an account that must change its password to this very
// page, which would redirect for ever.
void Clinic::passwordPage(const WebRequest& req, WebReply& res) {
    const auto who = viewer(req);
    if (!who) return redirect(res, SIGN_IN);
    html(res, 200, ClinicPages::password(*who, newFormToken(req, res), {}));
}

// Uses the token from the form cookie, as the sign-in does, not the session's. Each refusal shows
// the form with a new token, so the next try works.
void Clinic::changePassword(const WebRequest& req, WebReply& res) {
    const auto who = viewer(req);
    if (!who) return redirect(res, SIGN_IN);
    const auto form = ownForm(req);
    if (!form)
        return html(res, 403, ClinicPages::password(*who, newFormToken(req, res), "Please use this page's own form."));
    const std::string password = field(*form, "password");
    // Compared before the accounts are asked, so a slip in the repeated password does not reach
    // the check of the current one.
    if (password != field(*form, "repeat"))
        return html(res, 400, ClinicPages::password(*who, newFormToken(req, res), "The two passwords differ."));
    // Three results are kept apart: an exception means the new password was not accepted and its
    // text is shown, an empty value means the current password did not pass, and a value is the
    // token of the session to go on with.
    std::optional<std::string> session;
    try {
        session = _accounts.changePassword(who->id, field(*form, "current"), password, nowMs(), req.remoteAddress);
    } catch (const std::invalid_argument& e) {
        return html(res, 400,
                    ClinicPages::password(*who, newFormToken(req, res), std::string("Not changed: ") + e.what() + "."));
    }
    if (!session) {
        rt::Trace::write("Clinic::changePassword refused: not the current password, or too soon after failures");
        return html(
            res, 400,
            ClinicPages::password(*who, newFormToken(req, res), "Not changed: the current password is not right."));
    }
    rt::Trace::write("Clinic::changePassword: a specialist changed the password; the account's other sessions ended");
    redirect(res, PLAYERS);
    // The browser must take the returned token in place of the one it sent, and the used form
    // token is cleared.
    setCookie(req, res, SESSION_COOKIE, *session, ClinicianAccounts::SESSION_MS / 1000);
    setCookie(req, res, FORM_COOKIE, "", 0);
}

void Clinic::playerList(const WebRequest& req, WebReply& res) {
    const auto who = reader(req, res, false);
    if (!who) return;
    const bool archived = req.param("archived") == "1";
    html(res, 200, ClinicPages::players(*who, _records.players(*who, archived), archived));
}

void Clinic::audit(const WebRequest& req, const Clinician* who, std::string action, std::optional<std::int64_t> player,
                   std::string detail) {
    _audit.record(auditEntry(req, who, std::move(action), player, std::move(detail)));
}

// Builds the row without storing it, so that an erasure can hand it to the store to be written
// together with the deletion. A null account leaves the account fields at their defaults.
AuditEntry Clinic::auditEntry(const WebRequest& req, const Clinician* who, std::string action,
                              std::optional<std::int64_t> player, std::string detail) {
    AuditEntry e;
    e.atMs = nowMs();
    if (who) {
        e.clinicianId = who->id;
        e.clinician = who->name;
    }
    e.address = req.remoteAddress;
    e.action = std::move(action);
    e.playerId = player;
    e.detail = std::move(detail);
    return e;
}

// Looks the child up again for this viewer and gives none if it is not there. The figures receive
// every event together with the range, while the progress uploads are filtered here.
std::optional<std::string> Clinic::playerPage(const Clinician& viewer, std::string_view code, const DayRange& range) {
    const auto player = _records.player(viewer, code);
    if (!player) return std::nullopt;
    std::vector<ClinicEvent> events = _records.events(player->id);
    const ClinicFigures figures = ClinicFigures::of(events, range);
    std::vector<ProgressUpload> progress = _records.progress(player->id);
    // Uploads are sorted into days by the local date on which they were received. An open range
    // skips the work, as nothing would be removed.
    if (!range.all())
        std::erase_if(progress,
                      [&](const ProgressUpload& u) { return !range.contains(CivilDate::localDateOf(u.receivedMs)); });
    // Other specialists' accounts are loaded for an administrator alone, the one who may move a
    // child; everyone else's page gets an empty list.
    const std::vector<Clinician> accounts = viewer.admin ? _accounts.list() : std::vector<Clinician>{};
    return ClinicPages::player(viewer, *player, figures, progress, range,
                               ClinicForms::actions(viewer, *player, accounts));
}

namespace {

// The address for the handout is the one the specialist's browser used, port included, or "" when
// the request has no Host.
std::string serviceUrlOf(const WebRequest& req) {
    const std::string host = req.header("Host");
    if (host.empty()) return {};
    return (req.header("X-Forwarded-Proto") == "https" ? "https://" : "http://") + host;
}

// Picks out three fields and ignores the rest, the token among them. A field that was not sent
// keeps its default.
EnrolFields enrolFields(const std::map<std::string, std::string>& form) {
    EnrolFields f;
    for (const auto& [name, value] : form) {
        if (name == "name") f.name = value;
        if (name == "dob") f.dob = value;
        if (name == "level") f.level = value;
    }
    return f;
}

}  // namespace

// The order of the checks is part of the rules: sign-in, shape of the path, method, dates, access
// to the child, form token, and only then the action. Each failed check answers and returns, so
// the cases below can rely on all of them.
void Clinic::playerRoute(const WebRequest& req, WebReply& res) {
    const bool post = req.method == "POST";
    const auto who = reader(req, res, req.path.ends_with(".csv") || req.path.ends_with(".json"));
    if (!who) return;
    const auto path = parsePlayerPath(std::string_view(req.path).substr(PLAYER_PREFIX.size()));
    if (!path)
        return html(res, 400,
                    ClinicPages::problem(&*who, "Not a player code",
                                         "A player code is eight letters and digits, nothing else."));
    const Part what = path->what;
    // Changes are posts only, reads gets only; an edit and an erasure show a form and take it.
    const bool postOnly = what == Part::Archive || what == Part::Restore || what == Part::Move;
    const bool either = what == Part::Edit || what == Part::Erase;
    // With GET on "/archive" post is false and postOnly true, so they differ and it is a 404; a
    // POST to "/daily.csv" differs the other way round. A new Part that changes data must be added
    // to one of the two lists above, or it will be reached by GET.
    if (!either && post != postOnly)
        return html(res, 404, ClinicPages::problem(&*who, "Not found", "There is no such page."));
    DayRange range;
    if (!readDate(req, "from", range.from) || !readDate(req, "to", range.to))
        return html(res, 400, ClinicPages::problem(&*who, "Not a date", "Dates are written YYYY-MM-DD."));

    // Another specialist's child answers as an unknown code: codes cannot be probed.
    const auto player = _records.player(*who, path->code);
    if (!player) return html(res, 404, ClinicPages::problem(&*who, "No such player", "No player has that code."));
    // Holds a value exactly when the request is a post. The cases that dereference it are posts
    // only, or test post first.
    std::optional<Form> form;
    if (post) {
        form = formWithToken(req, who->formToken);
        if (!form)
            return html(res, 403,
                        ClinicPages::problem(&*who, "Not done", "Please use the button on the child's own page."));
    }
    switch (what) {
        case Part::Page: {
            const auto page = playerPage(*who, path->code, range);
            // Erased or moved away since the lookup: as unknown as before it.
            if (!page) return html(res, 404, ClinicPages::problem(&*who, "No such player", "No player has that code."));
            audit(req, &*who, "view", player->id, range.all() ? "" : "a range of days");
            return html(res, 200, *page);
        }
        // The daily file is computed from all events with the range given to the figures; the
        // events file is written row by row, keeping events whose local date lies in the range.
        case Part::EventsCsv:
        case Part::DailyCsv: {
            std::string body;
            if (what == Part::DailyCsv) {
                std::vector<ClinicEvent> events = _records.events(player->id);
                body = ClinicCsv::daily(*player, ClinicFigures::of(events, range));
            } else {
                body = ClinicCsv::eventsHeader();
                _records.eachEvent(player->id, [&](const LoggedEvent& e) {
                    if (range.all() || range.contains(CivilDate::localDateOf(e.presentMs)))
                        ClinicCsv::add(body, *player, e);
                });
            }
            // Recorded before the reply is filled in, so an audit that throws lets no data out.
            audit(req, &*who, what == Part::DailyCsv ? "export daily CSV" : "export events CSV", player->id);
            guard(res);
            res.status = 200;
            res.set("Content-Disposition", "attachment; filename=\"" + player->code +
                                               (what == Part::DailyCsv ? "-daily.csv\"" : "-events.csv\""));
            return res.content(std::move(body), CSV_TYPE);
        }
        // Leaves out the range on purpose of completeness: any dates in the address are checked
        // but not applied. Both CSV texts are embedded as strings in the JSON.
        case Part::Export: {
            nlohmann::json all = _records.everything(player->id);
            all["exported_ms"] = nowMs();
            std::string events = ClinicCsv::eventsHeader();
            _records.eachEvent(player->id, [&](const LoggedEvent& e) { ClinicCsv::add(events, *player, e); });
            std::vector<ClinicEvent> counted = _records.events(player->id);
            all["csv"] = {{"events", events}, {"daily", ClinicCsv::daily(*player, ClinicFigures::of(counted))}};
            audit(req, &*who, "export everything", player->id);
            guard(res);
            res.status = 200;
            res.set("Content-Disposition", "attachment; filename=\"" + player->code + "-everything.json\"");
            // By default dump throws on text that is not valid UTF-8; with replace, one bad byte
            // in a stored name becomes a replacement character and the export still succeeds.
            // Other non-ASCII letters stay as they are.
            return res.content(all.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n",
                               "application/json; charset=utf-8");
        }
        case Part::Handout:
            audit(req, &*who, "view handout", player->id);
            return html(res, 200, ClinicForms::handout(*who, *player, serviceUrlOf(req)));
        // The form first shows the stored values. After a refused post it shows what was typed, so
        // nothing has to be entered again.
        case Part::Edit: {
            if (!post) {
                audit(req, &*who, "view edit", player->id);
                return html(res, 200, ClinicForms::edit(*who, *player, {player->name, player->dob, ""}, {}));
            }
            const EnrolFields f = enrolFields(*form);
            try {
                _store.editPlayer(player->id, f.name, f.dob);
            } catch (const std::invalid_argument& e) {
                return html(res, 400, ClinicForms::edit(*who, *player, f, std::string("Not saved: ") + e.what() + "."));
            }
            // The row names the changed fields, not their contents: both give "name, date of
            // birth", the second alone "date of birth". The comparison works because player was
            // read before the edit.
            std::string changed;
            if (f.name != player->name) changed = "name";
            if (f.dob != player->dob) changed += changed.empty() ? "date of birth" : ", date of birth";
            audit(req, &*who, "edit", player->id, changed.empty() ? "nothing changed" : changed);
            return redirect(res, PLAYER_PREFIX + player->code);
        }
        case Part::Archive:
        case Part::Restore: {
            _store.setArchived(player->id, what == Part::Archive);
            audit(req, &*who, what == Part::Archive ? "archive" : "restore", player->id);
            // An archived child goes back to the list, a restored one to its own page.
            return redirect(res, what == Part::Archive ? std::string(PLAYERS) : PLAYER_PREFIX + player->code);
        }
        case Part::Move: {
            if (!who->admin)
                return html(res, 403,
                            ClinicPages::problem(&*who, "Not moved", "Only an administrator moves children."));
            // An empty choice is valid and leaves the child with no specialist. Anything else must
            // be a whole number that belongs to an account; "7.5" differs from its floor 7 and is
            // refused.
            const std::string to = field(*form, "specialist");
            std::optional<std::int64_t> target;
            if (!to.empty()) {
                const auto id = parseDecimal(to);
                const auto name =
                    id && *id == std::floor(*id) ? _accounts.nameOf(static_cast<std::int64_t>(*id)) : std::nullopt;
                if (!name)
                    return html(res, 400, ClinicPages::problem(&*who, "Not moved", "There is no such specialist."));
                target = static_cast<std::int64_t>(*id);
            }
            _store.assignPlayer(player->id, target);
            audit(req, &*who, "move", player->id,
                  target ? "to specialist #" + std::to_string(*target) : std::string("to no one"));
            return redirect(res, PLAYER_PREFIX + player->code);
        }
        case Part::Erase: {
            if (!who->admin)
                return html(res, 403,
                            ClinicPages::problem(&*who, "Not erased", "Only an administrator erases a child."));
            if (!post) {
                audit(req, &*who, "view erase", player->id);
                return html(res, 200, ClinicForms::erase(*who, *player, {}));
            }
            // The typed code is normalised before it is compared, so it is held to the same form
            // as the stored one. It must be the code of the child in the path, not just any valid
            // code.
            const auto typed = PlayerCode::normalise(field(*form, "code"));
            if (!typed || *typed != player->code)
                return html(res, 400, ClinicForms::erase(*who, *player, "Not erased: that is not the child's code."));
            // The row that records the erasure goes in with it, or neither does.
            if (!_store.erasePlayer(player->id, auditEntry(req, &*who, "erase", player->id,
                                                           "the child and every session, event and progress row")))
                return html(res, 404, ClinicPages::problem(&*who, "No such player", "No player has that code."));
            rt::Trace::write("Clinic: a child was erased");
            return redirect(res, PLAYERS);
        }
    }
}

void Clinic::enrol(const WebRequest& req, WebReply& res) {
    const auto who = reader(req, res, false);
    if (!who) return;
    if (req.method != "POST") return html(res, 200, ClinicForms::enrol(*who, {}, {}));
    const auto form = formWithToken(req, who->formToken);
    if (!form) return html(res, 403, ClinicForms::enrol(*who, {}, "Please use this page's own form."));
    const EnrolFields f = enrolFields(*form);
    // The number is tested for being whole and in range before it is cast to int, since the cast
    // alone would turn 2.5 into 2 without a word.
    const auto level = parseDecimal(f.level);
    if (!level || *level != std::floor(*level) || *level < Store::MIN_LEVEL || *level > Store::MAX_LEVEL)
        return html(res, 400, ClinicForms::enrol(*who, f, "Not enrolled: the level is a whole number from -1."));
    Player added;
    try {
        // The child is assigned to the account that enrols it. That is what lets the lookup below
        // find it for the same viewer.
        added = _store.addPlayer(f.name, f.dob, static_cast<int>(*level), who->id);
    } catch (const std::invalid_argument& e) {
        return html(res, 400, ClinicForms::enrol(*who, f, std::string("Not enrolled: ") + e.what() + "."));
    }
    audit(req, &*who, "enrol", added.id);
    rt::Trace::write("Clinic: a child was enrolled as " + rt::Trace::maskCode(added.code));
    const auto player = _records.player(*who, added.code);
    if (!player) return html(res, 500, ClinicPages::problem(&*who, "Not found", "The new child cannot be read."));
    html(res, 200, ClinicForms::enrolled(*who, *player));
}

// Serves three things: the list, the post that adds an account, and the post that issues a new
// one-time password. Both posts show the password in their reply and keep it out of the audit row,
// which names the account by number.
void Clinic::specialists(const WebRequest& req, WebReply& res) {
    const auto who = reader(req, res, false);
    if (!who) return;
    // Not an administrator: as if there were no such page.
    if (!who->admin) return html(res, 404, ClinicPages::problem(&*who, "Not found", "There is no such page."));
    if (req.method != "POST") return html(res, 200, ClinicForms::specialists(*who, _accounts.list(), {}));
    const auto form = formWithToken(req, who->formToken);
    if (!form)
        return html(res, 403, ClinicForms::specialists(*who, _accounts.list(), "Please use this page's own form."));
    if (req.path == SPECIALISTS) {
        const std::string name = field(*form, "name");
        const bool admin = field(*form, "admin") == "1";
        std::string password;
        try {
            password = _accounts.add(name, nowMs(), admin);
        } catch (const std::invalid_argument& e) {
            return html(res, 400,
                        ClinicForms::specialists(*who, _accounts.list(), std::string("Not added: ") + e.what() + "."));
        }
        audit(req, &*who, admin ? "add administrator" : "add specialist", std::nullopt,
              "account #" + std::to_string(_accounts.idOf(name).value_or(0)));
        return html(res, 200, ClinicForms::oneTimePassword(*who, name, password));
    }
    // /clinic/specialists/ID/reset
    std::string_view rest = std::string_view(req.path).substr(std::string_view(SPECIALISTS).size() + 1);
    // For "/clinic/specialists/7/reset" rest is "7/reset" and slash is 1, so the id is "7" and the
    // remainder "/reset". The test for npos has to come first, because substr throws when it
    // starts past the end.
    const auto slash = rest.find('/');
    const auto id = parseDecimal(rest.substr(0, slash));
    const std::optional<std::string> name =
        slash != std::string_view::npos && rest.substr(slash) == "/reset" && id && *id == std::floor(*id)
            ? _accounts.nameOf(static_cast<std::int64_t>(*id))
            : std::nullopt;
    if (!name) return html(res, 404, ClinicPages::problem(&*who, "Not found", "There is no such specialist."));
    const std::string password = _accounts.reissue(*name);
    audit(req, &*who, "new one-time password", std::nullopt, "account #" + std::to_string(static_cast<long long>(*id)));
    html(res, 200, ClinicForms::oneTimePassword(*who, *name, password));
}

// The page shows the latest AUDIT_PAGE_ROWS rows, the CSV all of them, gathered in memory before
// they are written out.
void Clinic::auditPage(const WebRequest& req, WebReply& res) {
    const bool csv = req.path == AUDIT_CSV;
    const auto who = reader(req, res, csv);
    if (!who) return;
    if (!who->admin) return html(res, 404, ClinicPages::problem(&*who, "Not found", "There is no such page."));
    if (!csv) return html(res, 200, ClinicForms::audit(*who, _audit.latest(AUDIT_PAGE_ROWS), AUDIT_PAGE_ROWS));
    std::vector<AuditEntry> all;
    _audit.each([&](const AuditEntry& e) { all.push_back(e); });
    guard(res);
    res.status = 200;
    res.set("Content-Disposition", "attachment; filename=\"audit.csv\"");
    res.content(ClinicForms::auditCsv(all), CSV_TYPE);
}

// Asks for a sign-in first, so a visitor without a session gets the same redirect for a path that
// does not exist as for a real page.
void Clinic::unknown(const WebRequest& req, WebReply& res) {
    const auto who = reader(req, res, false);
    if (!who) return;
    html(res, 404, ClinicPages::problem(&*who, "Not found", "There is no such page."));
}

}  // namespace service
