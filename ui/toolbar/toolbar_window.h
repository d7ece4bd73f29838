#pragma once
// `CXToolBar`: the strip along the top of the frame with the transport buttons, the song
// position, the time display, From and To, the current track and the tempo. It is the window
// the transport lives in: it shows what the transport tells it (TransportView), runs the
// transport's pump on the user-interface thread whenever the engine says it has notifications,
// carries out the toolbar's commands and keeps its fields in step with the change notices.

#include <QWidget>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "transport/transport_view.h"
#include "ui/frame/program_relay.h"

class QLabel;
class QLineEdit;
class QTimer;

namespace cx {
class Transport;
class WaveSounds;
class EngineApi;
}  // namespace cx

namespace cx::ui {

class CXFrame;
class CXSpinButton;
class CXStatusControl;
class CXToolButton;

// The toolbar's controls.
enum ToolbarControl : int {
    kTbFileOpen = 1021,
    kTbRecord = 1104,
    kTbPlay = 1105,
    kTbRewind = 1106,
    kTbSpeed = 1107,
    kTbPositionSpin = 1109,
    kTbPosition = 1110,
    kTbTime = 1111,
    kTbTempoSpin = 1112,
    kTbTempo = 1113,
    kTbTrackSpin = 1114,
    kTbTrack = 1115,
    kTbFromSpin = 1116,
    kTbFrom = 1117,
    kTbToSpin = 1118,
    kTbTo = 1119,
    kTbFileSaveAs = 1129,
    kTbHelp = 1130,
    kTbTempoLabel = 1200,
};

inline constexpr int kMinTempo = 8;
inline constexpr int kMaxTempo = 350;

class CXToolBar : public QWidget, public TransportView, public MessageTarget {
    Q_OBJECT

  public:
    // `wide`: the "ToolBarWide" layout; else "ToolBarNarrow", the same with shorter fields.
    CXToolBar(CXFrame& frame, bool wide);
    ~CXToolBar() override;

    // The engine is bound: from now on the transport works it through `engine`, which must
    // stay valid until Detach, and hands the song's WAVE events to `waves` (may be null).
    void Attach(const EngineApi& engine, WaveSounds* waves);
    // Before the engine closes: the transport lets it go and is gone.
    void Detach();
    cx::Transport* Transport() const { return transport_.get(); }
    // The engine the transport works, while it is attached.
    const EngineApi* Engine() const { return engine_; }

    // The toolbar's commands (transport buttons, mute, F9, Set From/To); false when the
    // command is not one of them.
    bool Command(int id, intptr_t argument = 0);
    // The message loop's idle step while the song plays.
    void IdleStep();
    // Told once, the first time Play is pressed (a synthesizer nobody can hear, say).
    void SetSoundNotice(std::string text) { soundNotice_ = std::move(text); }

    void Receive(const SongChange& change) override;

    // What the transport shows.
    void ShowPosition(uint32_t ticks, int numerator, int denominator) override;
    void ShowTime(std::string_view text) override;
    void ShowTempo(int32_t beatsPerMinute) override;
    void ShowStatus(std::string_view text) override;
    void SetCaption(TransportControl control, std::string_view caption) override;
    void Enable(TransportControl control, bool enabled) override;
    void SendPlayProgress(ProgressTarget target, int32_t value) override;
    void PatchDisplayChanged(int port, int channel, uintptr_t played, intptr_t event) override;
    void RecordingFinished() override;
    void DevicesLost(std::string_view text) override;
    void NotificationsWaiting() override;
    bool StartTimer(int id, uint32_t milliseconds) override;
    void KillTimer(int id) override;

    // The controls by their identifiers; nullptr for another kind or an unknown one.
    CXToolButton* Button(int id) const;
    QLineEdit* Edit(int id) const;
    CXSpinButton* Spin(int id) const;
    CXStatusControl* Status(int id) const;
    bool Wide() const { return wide_; }

    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    // The fields' undo key: the field's own undo while it is being edited, the song's after.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Build();
    void Layout();
    CXToolButton* AddButton(int id, const char* caption);
    QLineEdit* AddEdit(int id);
    CXSpinButton* AddSpin(int id);
    QLabel* AddLabel(int id, const char* text);

    void PumpNotifications();
    // The frame's `SongPlaying` and `MidiBusy` follow the transport's state.
    void FollowTransport();
    void ButtonClicked(int id);

    // Fields and spins (toolbar_fields.cpp).
    void RefreshToolbar(bool newSong);
    void ShowFromTo();
    void ShowTrack(bool spaced);
    void PositionEdited();
    void FromToEdited(bool from);
    void TempoEdited();
    void SpinScrolled(int id, int code, int value);
    void StepPosition(bool up);
    void StepFromTo(bool from, bool up);
    // Stores a new From (or To), moves the other when they would cross, and tells the windows.
    void SetFromOrTo(bool from, uint32_t ticks);
    uint32_t Position() const;

    CXFrame& frame_;
    const bool wide_;
    std::string soundNotice_;
    std::unique_ptr<cx::Transport> transport_;
    const EngineApi* engine_ = nullptr;
    std::atomic<bool> pumpPosted_{false};
    bool shownPlaying_ = false;
    bool shownBusy_ = false;

    std::map<int, QWidget*> controls_;
    std::map<int, QTimer*> timers_;
    QLineEdit* position_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QLineEdit* tempo_ = nullptr;
    QLabel* fromLabel_ = nullptr;
    QLabel* toLabel_ = nullptr;
    QLabel* tempoLabel_ = nullptr;
    CXStatusControl* time_ = nullptr;
    CXStatusControl* track_ = nullptr;
    CXSpinButton* trackSpin_ = nullptr;
    CXSpinButton* tempoSpin_ = nullptr;
};

}  // namespace cx::ui
