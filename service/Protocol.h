#pragma once

#include <string>
#include <string_view>

#include "service/Answer.h"
#include "service/Store.h"

namespace service {

// Sign-in and progress as both generations mean them, once their bodies are read.
class Protocol {
public:
    static constexpr const char* APPLICATION_CODE = "towerPals";
    static constexpr const char* UNKNOWN_CODE = "The code is incorrect. Please check the code and try again.";
    static constexpr const char* OTHER_GAME = "This code cannot be used with this game.";
    static constexpr const char* UNREADABLE = "The request could not be read.";
    static constexpr std::size_t MAX_FREE_TEXT = 65536;
    static constexpr std::size_t MAX_STATUS = 32;

    explicit Protocol(Store& store) : _store(store) {}

    Answer signIn(std::string_view code, std::string_view applicationCode);
    // `level` must be an integer in range and `score` a finite number; the texts are
    // bounded. A refusal names what was wrong.
    Answer progress(std::string_view code, double level, double score, std::string_view achievements,
                    std::string_view data, std::string_view status);

    Store& store() { return _store; }

private:
    Store& _store;
};

}  // namespace service
