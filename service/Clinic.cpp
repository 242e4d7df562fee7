#include "service/Clinic.h"

#include <httplib.h>

#include <chrono>
#include <map>

#include "runtime/core/Trace.h"
#include "service/ClinicCsv.h"
#include "service/ClinicPages.h"
#include "service/FormBody.h"
#include "service/MediaType.h"
#include "service/PlayerCode.h"

namespace service {

namespace {

const char* const HTML_TYPE = "text/html; charset=utf-8";
const char* const CSV_TYPE = "text/csv; charset=utf-8";
const std::string PLAYER_PREFIX = std::string(Clinic::PLAYERS) + "/";

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// What every answer of the area carries: nothing cached, nothing framed or sniffed, no
// script and no address leaking to another site.
void guard(httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    // Not "no-referrer": under it the browser sends its own posts with Origin "null".
    res.set_header("Referrer-Policy", "same-origin");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
                   "frame-ancestors 'none'; base-uri 'none'");
}

void html(httplib::Response& res, int status, const std::string& body) {
    guard(res);
    res.status = status;
    res.set_content(body, HTML_TYPE);
}

void redirect(httplib::Response& res, const char* to) {
    guard(res);
    res.status = 303;
    res.set_header("Location", to);
    res.set_content(std::string("<!DOCTYPE html><title>See other</title><a href=\"") + to + "\">Continue</a>\n",
                    HTML_TYPE);
}

std::string cookie(const httplib::Request& req, std::string_view name) {
    const std::string header = req.get_header_value("Cookie");
    std::string_view rest = header;
    while (!rest.empty()) {
        const auto end = rest.find(';');
        std::string_view pair = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
    }
    return {};
}

// HttpOnly, SameSite=Strict and limited to the area; Secure once a TLS front end serves it.
void setCookie(const httplib::Request& req, httplib::Response& res, const char* name, const std::string& value,
               std::int64_t maxAgeSeconds) {
    std::string c = std::string(name) + "=" + value +
                    "; Path=/clinic/; HttpOnly; SameSite=Strict; Max-Age=" + std::to_string(maxAgeSeconds);
    if (req.get_header_value("X-Forwarded-Proto") == "https") c += "; Secure";
    res.set_header("Set-Cookie", c);
}

std::string_view withoutScheme(std::string_view url) {
    const auto s = url.find("://");
    return s == std::string_view::npos ? std::string_view() : url.substr(s + 3);
}

// A post that a page of another site made the browser send is refused. Browsers name the
// sender in Sec-Fetch-Site and Origin (or at least Referer); clients that send none of
// them are left to the form token.
bool sameOrigin(const httplib::Request& req) {
    const std::string host = req.get_header_value("Host");
    const std::string site = req.get_header_value("Sec-Fetch-Site");
    if (!site.empty() && site != "same-origin" && site != "none") return false;
    const std::string origin = req.get_header_value("Origin");
    if (!origin.empty()) return !host.empty() && withoutScheme(origin) == host;
    const std::string referer = req.get_header_value("Referer");
    if (!referer.empty()) {
        const std::string_view rest = withoutScheme(referer);
        return !host.empty() && rest.substr(0, rest.find('/')) == host;
    }
    return true;
}

bool isFormPost(const httplib::Request& req) {
    return isMediaType(req.get_header_value("Content-Type"), "application/x-www-form-urlencoded");
}

bool isCodeShape(std::string_view s) {
    if (s.size() != PlayerCode::LENGTH) return false;
    for (const char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// The code and the export a path under /clinic/players/ names; none when it names nothing
// that can be a player.
struct PlayerPath {
    std::string code;
    int what = 0;  // 0 page, 1 events, 2 daily
};

std::optional<PlayerPath> parsePlayerPath(std::string_view rest) {
    PlayerPath p;
    if (rest.ends_with("/daily.csv")) {
        rest.remove_suffix(10);
        p.what = 2;
    } else if (rest.ends_with(".csv")) {
        rest.remove_suffix(4);
        p.what = 1;
    }
    if (!isCodeShape(rest)) return std::nullopt;
    const auto code = PlayerCode::normalise(rest);
    if (!code) return std::nullopt;
    p.code = *code;
    return p;
}

// A date of the range as the form sends it: absent or empty is an open end.
bool readDate(const httplib::Request& req, const char* name, std::optional<CivilDate>& out) {
    const std::string text = req.get_param_value(name);
    if (text.empty()) return true;
    out = CivilDate::parse(text);
    return out.has_value();
}

// A fresh token each time a form is shown, in the form and in a cookie of its own; a post
// whose two copies differ did not come from the form.
std::string newFormToken(const httplib::Request& req, httplib::Response& res) {
    const std::string token = ClinicianAccounts::randomToken();
    setCookie(req, res, Clinic::FORM_COOKIE, token, 3600);
    return token;
}

// The form of a post that this site's own page sent; none otherwise.
std::optional<std::map<std::string, std::string>> ownForm(const httplib::Request& req) {
    auto form = isFormPost(req) ? parseFormBody(req.body) : std::nullopt;
    if (!form || !sameOrigin(req)) return std::nullopt;
    const auto token = form->find("form");
    const std::string expected = cookie(req, Clinic::FORM_COOKIE);
    if (token == form->end() || expected.empty() || !ClinicianAccounts::sameSecret(token->second, expected))
        return std::nullopt;
    return form;
}

std::string field(const std::map<std::string, std::string>& form, const char* name) {
    const auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
}

}  // namespace

Clinic::Clinic(const std::string& databasePath, int busyTimeoutMs)
    : _accounts(databasePath, busyTimeoutMs), _records(databasePath, busyTimeoutMs) {}

std::optional<std::string> Clinic::tracePath(const std::string& path) {
    if (path != "/clinic" && !path.starts_with("/clinic/")) return std::nullopt;
    for (const char* known : {"/clinic", "/clinic/", SIGN_IN, SIGN_OUT, PASSWORD, PLAYERS, STYLESHEET})
        if (path == known) return path;
    if (!path.starts_with(PLAYER_PREFIX)) return std::string("/clinic/(another path)");
    const auto p = parsePlayerPath(std::string_view(path).substr(PLAYER_PREFIX.size()));
    if (!p) return PLAYER_PREFIX + "(not a code)";
    const char* suffixes[] = {"", ".csv", "/daily.csv"};
    return PLAYER_PREFIX + rt::Trace::maskCode(p->code) + suffixes[p->what];
}

void Clinic::routes(httplib::Server& s) {
    s.Get(STYLESHEET, [](const httplib::Request&, httplib::Response& res) {
        guard(res);
        res.set_header("Cache-Control", "max-age=3600");
        res.set_content(ClinicPages::stylesheet(), "text/css; charset=utf-8");
    });
    s.Get(R"(/clinic/?)",
          [this](const httplib::Request& q, httplib::Response& r) { redirect(r, viewer(q) ? PLAYERS : SIGN_IN); });
    s.Get(SIGN_IN, [this](const httplib::Request& q, httplib::Response& r) { signInPage(q, r); });
    s.Post(SIGN_IN, [this](const httplib::Request& q, httplib::Response& r) { signIn(q, r); });
    s.Get(PASSWORD, [this](const httplib::Request& q, httplib::Response& r) { passwordPage(q, r); });
    s.Post(PASSWORD, [this](const httplib::Request& q, httplib::Response& r) { changePassword(q, r); });
    s.Post(SIGN_OUT, [this](const httplib::Request& q, httplib::Response& r) { signOut(q, r); });
    s.Get(PLAYERS, [this](const httplib::Request& q, httplib::Response& r) { playerList(q, r); });
    s.Get(R"(/clinic/players/.*)", [this](const httplib::Request& q, httplib::Response& r) { playerRoute(q, r); });
    s.Get(R"(/clinic/.*)", [this](const httplib::Request& q, httplib::Response& r) { unknown(q, r); });
}

std::optional<Clinician> Clinic::viewer(const httplib::Request& req) {
    const std::string token = cookie(req, SESSION_COOKIE);
    if (token.empty()) return std::nullopt;
    return _accounts.session(token, nowMs());
}

std::optional<Clinician> Clinic::reader(const httplib::Request& req, httplib::Response& res, bool data) {
    auto who = viewer(req);
    if (who && !who->mustChangePassword) return who;
    if (data) {
        guard(res);
        res.status = 401;
        res.set_content("Sign in at /clinic/sign-in first.\n", "text/plain; charset=utf-8");
    } else {
        redirect(res, who ? PASSWORD : SIGN_IN);
    }
    return std::nullopt;
}

void Clinic::showSignIn(const httplib::Request& req, httplib::Response& res, int status, std::string_view message,
                        std::string_view name) {
    html(res, status, ClinicPages::signIn(newFormToken(req, res), message, name));
}

void Clinic::signInPage(const httplib::Request& req, httplib::Response& res) {
    if (viewer(req)) return redirect(res, PLAYERS);
    showSignIn(req, res, 200, {}, {});
}

void Clinic::signIn(const httplib::Request& req, httplib::Response& res) {
    const auto form = ownForm(req);
    if (!form) {
        rt::Trace::write("Clinic::signIn refused: not this site's form, or an expired one");
        return showSignIn(req, res, 403, "Please sign in again with this page's own form.", {});
    }
    const std::string name = field(*form, "name");
    const SignInResult r = _accounts.signIn(name, field(*form, "password"), nowMs());
    switch (r.outcome) {
        case SignInOutcome::SignedIn: {
            rt::Trace::write("Clinic::signIn: a specialist signed in");
            const std::string token = _accounts.openSession(r.clinician.id, nowMs());
            redirect(res, r.clinician.mustChangePassword ? PASSWORD : PLAYERS);
            setCookie(req, res, SESSION_COOKIE, token, ClinicianAccounts::SESSION_MS / 1000);
            setCookie(req, res, FORM_COOKIE, "", 0);
            return;
        }
        case SignInOutcome::Locked: rt::Trace::write("Clinic::signIn refused: the account is locked"); break;
        case SignInOutcome::Refused: rt::Trace::write("Clinic::signIn refused: wrong name or password"); break;
    }
    // The lock is not told apart from a wrong name or password: an answer of its own would
    // show which names have accounts.
    showSignIn(req, res, 401,
               "The name or the password is not right. After five failed sign-ins in a row, wait a minute before "
               "you try again.",
               name);
}

void Clinic::signOut(const httplib::Request& req, httplib::Response& res) {
    if (!sameOrigin(req))
        return html(res, 403,
                    ClinicPages::problem(nullptr, "Not signed out", "Please use the page's own Sign out button."));
    const std::string token = cookie(req, SESSION_COOKIE);
    if (!token.empty()) _accounts.closeSession(token);
    redirect(res, SIGN_IN);
    setCookie(req, res, SESSION_COOKIE, "", 0);
}

void Clinic::passwordPage(const httplib::Request& req, httplib::Response& res) {
    const auto who = viewer(req);
    if (!who) return redirect(res, SIGN_IN);
    html(res, 200, ClinicPages::password(*who, newFormToken(req, res), {}));
}

void Clinic::changePassword(const httplib::Request& req, httplib::Response& res) {
    const auto who = viewer(req);
    if (!who) return redirect(res, SIGN_IN);
    const auto form = ownForm(req);
    if (!form)
        return html(res, 403, ClinicPages::password(*who, newFormToken(req, res), "Please use this page's own form."));
    const std::string password = field(*form, "password");
    if (password != field(*form, "repeat"))
        return html(res, 400, ClinicPages::password(*who, newFormToken(req, res), "The two passwords differ."));
    std::optional<std::string> session;
    try {
        session = _accounts.changePassword(who->id, field(*form, "current"), password, nowMs());
    } catch (const std::invalid_argument& e) {
        return html(res, 400,
                    ClinicPages::password(*who, newFormToken(req, res), std::string("Not changed: ") + e.what() + "."));
    }
    if (!session) {
        rt::Trace::write("Clinic::changePassword refused: not the current password, or a locked account");
        return html(
            res, 400,
            ClinicPages::password(*who, newFormToken(req, res), "Not changed: the current password is not right."));
    }
    rt::Trace::write("Clinic::changePassword: a specialist changed the password; the account's other sessions ended");
    redirect(res, PLAYERS);
    setCookie(req, res, SESSION_COOKIE, *session, ClinicianAccounts::SESSION_MS / 1000);
    setCookie(req, res, FORM_COOKIE, "", 0);
}

void Clinic::playerList(const httplib::Request& req, httplib::Response& res) {
    const auto who = reader(req, res, false);
    if (!who) return;
    html(res, 200, ClinicPages::players(*who, _records.players()));
}

std::optional<std::string> Clinic::playerPage(const Clinician& viewer, std::string_view code, const DayRange& range) {
    const auto player = _records.player(code);
    if (!player) return std::nullopt;
    std::vector<ClinicEvent> events = _records.events(player->id);
    const ClinicFigures figures = ClinicFigures::of(events, range);
    std::vector<ProgressUpload> progress = _records.progress(player->id);
    if (!range.all())
        std::erase_if(progress,
                      [&](const ProgressUpload& u) { return !range.contains(CivilDate::localDateOf(u.receivedMs)); });
    return ClinicPages::player(viewer, *player, figures, progress, range);
}

void Clinic::playerRoute(const httplib::Request& req, httplib::Response& res) {
    const auto who = reader(req, res, req.path.ends_with(".csv"));
    if (!who) return;
    const auto path = parsePlayerPath(std::string_view(req.path).substr(PLAYER_PREFIX.size()));
    if (!path)
        return html(res, 400,
                    ClinicPages::problem(&*who, "Not a player code",
                                         "A player code is eight letters and digits, nothing else."));
    DayRange range;
    if (!readDate(req, "from", range.from) || !readDate(req, "to", range.to))
        return html(res, 400, ClinicPages::problem(&*who, "Not a date", "Dates are written YYYY-MM-DD."));

    if (path->what == 0) {
        const auto page = playerPage(*who, path->code, range);
        if (!page) return html(res, 404, ClinicPages::problem(&*who, "No such player", "No player has that code."));
        return html(res, 200, *page);
    }
    const auto player = _records.player(path->code);
    if (!player) return html(res, 404, ClinicPages::problem(&*who, "No such player", "No player has that code."));
    std::string body;
    if (path->what == 2) {
        std::vector<ClinicEvent> events = _records.events(player->id);
        body = ClinicCsv::daily(*player, ClinicFigures::of(events, range));
    } else {
        body = ClinicCsv::eventsHeader();
        _records.eachEvent(player->id, [&](const LoggedEvent& e) {
            if (range.all() || range.contains(CivilDate::localDateOf(e.presentMs))) ClinicCsv::add(body, *player, e);
        });
    }
    guard(res);
    res.status = 200;
    res.set_header("Content-Disposition",
                   "attachment; filename=\"" + player->code + (path->what == 2 ? "-daily.csv\"" : "-events.csv\""));
    res.set_content(body, CSV_TYPE);
}

void Clinic::unknown(const httplib::Request& req, httplib::Response& res) {
    const auto who = reader(req, res, false);
    if (!who) return;
    html(res, 404, ClinicPages::problem(&*who, "Not found", "There is no such page."));
}

}  // namespace service
