#pragma once

#include <CLI/CLI.hpp>

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace rt {

// The command-line parser the programs share: --help and --version on the program and on
// every subcommand; an unknown or misspelt option or a bad value is an error that names the
// nearest option, exit status 2.
class CommandLine {
public:
    static constexpr int USAGE_ERROR = 2;

    CommandLine(std::string program, std::string description);

    CLI::App& app() { return *_app; }
    CLI::App* subcommand(const std::string& name, const std::string& description);

    // nullopt when the program should go on; else the status to exit with, the help,
    // version or error having been written to `out` or `err`.
    std::optional<int> parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

    // The option or subcommand of `app` closest to `word` ("--fullscreen" for
    // "--fullscreeen"), empty when none is close.
    static std::string nearest(const CLI::App& app, std::string_view word);

private:
    std::string _program;
    std::unique_ptr<CLI::App> _app;
};

}  // namespace rt
