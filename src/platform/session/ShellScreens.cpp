/*
 * Hands each request to the implementation held by the current context, or to a do-nothing one
 * while that context holds none. `install` and `current` share one slot per context, so a
 * reference got earlier from `current` does not follow a later `install`.
 */
#include "platform/session/ShellScreens.h"

#include "frameworks/core/Context.h"

namespace platform {

namespace {

// Before the shell starts: requests go nowhere.
class NoScreens final : public ShellScreens {
public:
    void showLoading(const std::string&) override {}
    void showError(const std::string&) override {}
    void showOkOnly(const std::string&, const Action&) override {}
    void showSendData(const std::string&, const Action&) override {}
    void showExpireTodaySession(const std::string&) override {}
    void hidePopup() override {}
    void changeScene(int) override {}
    void nonFrameBrigo() override {}
    // No pause to take: what follows it runs at once.
    void startGCCycle(const Action& after) override { after(); }
    void nextLevel() override {}
};

struct Installed {
    std::shared_ptr<ShellScreens> screens;
};

}  // namespace

ShellScreens& ShellScreens::current() {
    static NoScreens none;
    // The slot itself, not a copy of the pointer: the caller gets no ownership of the screens.
    const auto& installed = fw::Context::current().get<Installed>().screens;
    return installed ? *installed : static_cast<ShellScreens&>(none);
}

void ShellScreens::install(std::shared_ptr<ShellScreens> screens) {
    fw::Context::current().get<Installed>().screens = std::move(screens);
}

}  // namespace platform
