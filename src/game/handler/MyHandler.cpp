/*
 * Passes the shell's calls on to the game, running the base handler's version first and skipping
 * the game's part when there is no game.
 */
#include "game/handler/MyHandler.h"

#include "game/Game.h"
#include "game/ui/PopupHelper.h"
#include "runtime/core/Trace.h"

namespace game {

MyHandler::MyHandler(std::shared_ptr<Game> game) : _game(std::move(game)) {}

void MyHandler::startGame() {
    PlatformHandler::startGame();
    rt::Trace::write("MyHandler::startGame");
    if (_game) _game->start();
}

void MyHandler::endGame() {
    PlatformHandler::endGame();
    if (_game) _game->stop();
    // The popup helper is one shared instance, so it is reset even when no game is held.
    PopupHelper::instance().reset();
}

void MyHandler::nextLevel() {
    PlatformHandler::nextLevel();
    rt::Trace::write("nextLevel called");
    if (_game) _game->nextLevel();
}

void MyHandler::pause() {
    PlatformHandler::pause();
    if (_game) _game->pause();
}

void MyHandler::resize() {
    PlatformHandler::resize();
    if (_game) _game->resize();
}

void MyHandler::unpause() {
    PlatformHandler::unpause();
    if (_game) _game->unpause();
}

// Gives up this handler's share of the game; calls arriving later still run the base handler but
// stop there.
void MyHandler::release() { _game.reset(); }

}  // namespace game
