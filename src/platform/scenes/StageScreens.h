#pragma once

#include "platform/session/ShellScreens.h"

namespace platform {

// The shell's own answer to the sign-in's, the daily limit's and the log upload's requests:
// its popups, its screen manager, the guide and the facade's memory pause. Installed by the
// shell's start.
class StageScreens final : public ShellScreens {
public:
    void showLoading(const std::string& message) override;
    void showError(const std::string& message) override;
    void showOkOnly(const std::string& message, const Action& ok) override;
    void showSendData(const std::string& message, const Action& ok) override;
    void showExpireTodaySession(const std::string& message) override;
    void hidePopup() override;
    void changeScene(int scene) override;
    void nonFrameBrigo() override;
    void startGCCycle(const Action& after) override;
    void nextLevel() override;
};

}  // namespace platform
