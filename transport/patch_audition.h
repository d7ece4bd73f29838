#pragma once
// Trying an instrument's patches without the song: a program change (with its bank select) sent
// straight to a port and channel, and a chord held as long as the Test button is down. What is
// sent is also what the patch display then shows for that port and channel.

#include <cstdint>

namespace cx {

class Transport;

class PatchAudition {
  public:
    // The transport must outlive this object.
    explicit PatchAudition(Transport& transport) : transport_(transport) {}
    ~PatchAudition();
    PatchAudition(const PatchAudition&) = delete;
    PatchAudition& operator=(const PatchAudition&) = delete;

    // Stores the patch (program, and bank 0..127 or 255 for none) in the patch display and
    // sends it when the engine can be had: bank select LSB 0 and MSB the bank, then the
    // program change. With the engine closed only the display changes.
    void ChoosePatch(int port, int channel, uint8_t program, uint8_t bank);
    // The Test button: pressed, the chord sounds unless the song is playing; released (or the
    // press lost), it is silenced again.
    void PressTest(int port, int channel);
    void ReleaseTest();
    bool Sounding() const { return sounding_; }

    static constexpr uint8_t kChord[4] = {64, 68, 71, 86};
    static constexpr uint8_t kChordVelocity = 100;

  private:
    void SendChord(uint8_t velocity);

    Transport& transport_;
    bool sounding_ = false;
    int port_ = 0, channel_ = 0;
};

}  // namespace cx
