#pragma once
// What both programs' telescope windows share: the Select button, the unload that keeps the
// window's place, and the count of failed position reads after which the link counts as
// lost. Each program says what differs: its own link procedures, its link-lost flag and
// where its window's place is stored.

#include <QString>
#include <cstdint>
#include <functional>

namespace vb {
class VbForm;
}

struct TelescopeWindowHooks {
    std::function<bool()> isConnected;
    std::function<void()> disconnect;
    std::function<void()> choose;
    std::function<void()> connect;
    // The program's flag that a lost link is to be dropped at the next tick.
    bool* linkLost = nullptr;
    // Stores one coordinate of the window's place ("TelescopeTop", "TelescopeLeft"), twips.
    std::function<void(const QString& key, double twips)> savePlace;
};

// cmdPickTelescope_Click: clears the stop request; a connected telescope is disconnected,
// chosen anew and connected; otherwise the choice only.
void PickTelescope(const TelescopeWindowHooks& hooks);
// Form_Unload: the window's Top and Left are stored unless it is minimized.
void SaveTelescopeWindowPlace(vb::VbForm& window, const TelescopeWindowHooks& hooks);

// The count of consecutive failed position reads.
class ReadFailureCount {
  public:
    static constexpr int32_t kLinkLostAfter = 30;
    // With reset the count becomes 0 and the answer False; otherwise one more failure, and
    // True from the kLinkLostAfter-th on.
    bool Count(bool reset);
    int32_t Failures() const { return count_; }

  private:
    int32_t count_ = 0;
};
