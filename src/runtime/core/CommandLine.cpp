/*
 * Wraps a CLI11 parser so that help, version requests and errors end in printed text and an exit
 * code. When parsing fails, parse() finds the subcommand in use, picks out the argument it does
 * not know and asks nearest() for a similar name to suggest.
 */
#include "runtime/core/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <vector>

#include "runtime/core/Version.h"

namespace rt {

namespace {

// Counts the insertions, deletions and replacements that turn a into b, keeping a single row of
// the usual table. Before its update row[j] still holds the value for the previous letter of a,
// and diagonal holds that row's value one column to the left. "prot" and "port" are 2 apart, as a
// swap costs two replacements.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool knows(const CLI::App& app, std::string_view word) {
    // The value is cut off first, so "--port=80" is looked up as "--port".
    const std::string name(word.substr(0, word.find('=')));
    for (const CLI::Option* o : app.get_options()) {
        if (o->check_name(name)) return true;
    }
    return false;
}

// The first argument that the chosen (sub)command does not know, if any.
std::string strayArgument(const CLI::App& app, int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Everything after "--" is positional, even when it starts with a dash.
        if (arg == "--") break;
        // Keeps negative numbers such as -5 and -.5 from being taken for options.
        const bool number = arg.size() > 1 && (std::isdigit(static_cast<unsigned char>(arg[1])) || arg[1] == '.');
        if (arg.size() > 1 && arg[0] == '-' && !number && !knows(app, arg))
            return std::string(arg.substr(0, arg.find('=')));
    }
    return {};
}

}  // namespace

// The initialiser of _app reads _program, so _program must be declared before it in the class.
CommandLine::CommandLine(std::string program, std::string description)
    : _program(std::move(program)), _app(std::make_unique<CLI::App>(std::move(description), _program)) {
    _app->set_version_flag("--version", versionText(_program), "Print the version and exit");
    _app->set_help_flag("-h,--help", "Print this help and exit");
    _app->get_formatter()->column_width(34);
}

CLI::App* CommandLine::subcommand(const std::string& name, const std::string& description) {
    CLI::App* sub = _app->add_subcommand(name, description);
    sub->set_version_flag("--version", versionText(_program), "Print the version and exit");
    return sub;
}

// An empty result tells the caller to go on; a number is the exit code to stop with. CLI11's help
// and version exceptions derive from ParseError, so their handlers must stay ahead of the general
// one.
std::optional<int> CommandLine::parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    try {
        _app->parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::CallForHelp&) {
        // Help for the subcommand that was named, if one was.
        const CLI::App* shown = _app.get();
        while (!shown->get_subcommands().empty()) shown = shown->get_subcommands().front();
        out << shown->help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        out << _app->help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        const CLI::App* chosen = _app.get();
        while (!chosen->get_subcommands().empty()) chosen = chosen->get_subcommands().front();
        std::string stray = strayArgument(*chosen, argc, argv);
        if (!stray.empty() && dynamic_cast<const CLI::ExtrasError*>(&e))
            err << _program << ": unknown option " << stray << "\n";
        else
            err << _program << ": " << e.what() << "\n";
        // With no subcommand recognised, a first word that is not an option may be a mistyped
        // subcommand, so it is used for the suggestion.
        if (stray.empty() && chosen == _app.get() && argc > 1 && argv[1][0] != '-') stray = argv[1];
        if (!stray.empty()) {
            if (const std::string guess = nearest(*chosen, stray); !guess.empty())
                err << _program << ": did you mean " << guess << "?\n";
        }
        err << "Run " << _program << (chosen == _app.get() ? "" : " " + chosen->get_name()) << " --help for more.\n";
        return USAGE_ERROR;
    }
}

std::string CommandLine::nearest(const CLI::App& app, std::string_view word) {
    std::vector<std::string> candidates;
    const bool option = !word.empty() && word[0] == '-';
    if (option) {
        for (const CLI::Option* o : app.get_options())
            for (const std::string& name : o->get_lnames()) candidates.push_back("--" + name);
    }
    // The empty filter yields all defined subcommands, whereas the call without arguments yields
    // those met in parsing.
    for (const CLI::App* sub : app.get_subcommands({})) candidates.push_back(sub->get_name());
    std::string best;
    // Up to 2 edits are accepted, or a third of the word's length if that is more: a 12-letter
    // word allows 4. The added 1 makes the comparison below strict.
    std::size_t bestDistance = std::max<std::size_t>(2, word.size() / 3) + 1;
    for (const std::string& c : candidates) {
        const std::size_t d = editDistance(word, c);
        // A prefix is a likely meaning too ("--port" for "--po").
        const bool prefix = word.size() > 3 && c.rfind(word, 0) == 0;
        // A prefix may exceed the limit while nothing better is found: "--ver" is 4 edits from
        // "--version". The distance is then held at the limit of 3, so a later name within 2 edits
        // still replaces it. On equal distances the earlier candidate stays.
        if (d < bestDistance || (prefix && best.empty())) {
            best = c;
            bestDistance = prefix ? std::min(d, bestDistance) : d;
        }
    }
    return best;
}

}  // namespace rt
