#pragma once
// Keeps the desktop's screen saver away while a song plays, through the freedesktop screen
// saver service. Without a session bus or the service nothing happens.

#include <QObject>
#include <cstdint>

namespace cx::ui {

class ScreenSaverInhibitor {
  public:
    ScreenSaverInhibitor() = default;
    ~ScreenSaverInhibitor();
    ScreenSaverInhibitor(const ScreenSaverInhibitor&) = delete;
    ScreenSaverInhibitor& operator=(const ScreenSaverInhibitor&) = delete;

    void Inhibit(bool on);

  private:
    // Owns the pending call, so that a reply after the end reaches nothing.
    QObject context_;
    bool wanted_ = false;
    bool pending_ = false;
    uint32_t cookie_ = 0;
    bool held_ = false;
};

}  // namespace cx::ui
