/*
 * Ties the level scene to the platform's frame loop. start() asks for the level data, and its
 * callback prepares sounds, mixer and scene, in that order, before frames are taken. The
 * _initialised flag gates pause, unpause, resize and update, which do nothing until the data is in
 * or once stop() has run.
 */
#include "game/Game.h"

#include "frameworks/core/Dispatcher.h"
#include "frameworks/core/Engine.h"
#include "game/data/LevelDataManager.h"
#include "game/scenes/SceneManager.h"
#include "game/sounds/ImportSounds.h"
#include "game/sounds/SoundManager.h"
#include "game/ui/TextFieldManager.h"
#include "platform/GameServices.h"
#include "runtime/assets/Assets.h"
#include "runtime/core/Trace.h"
#include "runtime/sound/Mixer.h"

namespace game {

Game::Game() {
    _update = fw::FrameCallback::bind(this, &Game::update);
    TextFieldManager::init();
    platform::Platform::apiCheck();
}

Game::~Game() { release(); }

void Game::listen(bool on) {
    auto& d = platform::Platform::gameDispatcher;
    if (!d) return;
    // Taken off before it is put on, so that unpause() while already running does not leave two
    // registrations.
    d->removeEnterFrameCallback(_update);
    if (on) d->addEnterFrameCallback(_update);
}

void Game::start() {
    if (!_initialised) LevelDataManager::init([this] { onLevelDataLoaded(); });
    auto user = platform::Platform::currentUser();
    // Done at every start, also when the level data is kept from before; without a user the level
    // is -1 and the age 0.
    LevelDataManager::calculateNumSkipped(user ? user->level() : -1,
                                          user ? static_cast<std::int32_t>(user->ageYears()) : 0);
}

void Game::onLevelDataLoaded() {
    rt::Trace::write("new level data loaded");
    // Each level decodes its own animals when it starts, on worker threads.
    ImportSounds::initDeferred([](const std::string& symbol) { return rt::Assets::sound(symbol); },
                               [](const std::vector<std::string>& symbols) { rt::Assets::loadSounds(symbols); });
    rt::Mixer::current().setMix(SoundManager::CENTRED_LEVEL, SoundManager::MIX_LIMIT);
    rt::Stage* stage = fw::Engine::stage();
    SceneManager::init(stage ? std::static_pointer_cast<rt::Stage>(stage->shared_from_this()) : nullptr);
    listen(true);
    _initialised = true;
}

void Game::stop() {
    if (!_initialised) return;
    // Cleared here, so a second stop() returns early and the next start() loads the level data
    // again.
    _initialised = false;
    listen(false);
    SceneManager::release();
}

void Game::nextLevel() { SceneManager::startLevel(); }

void Game::pause() {
    if (_initialised) listen(false);
}

void Game::resize() {
    if (_initialised) SceneManager::resize();
}

void Game::unpause() {
    if (_initialised) listen(true);
}

void Game::update(double elapsed) {
    if (_initialised) SceneManager::update(elapsed);
}

// Stops the frame callback only; the scene is released by stop().
void Game::release() { listen(false); }

}  // namespace game
