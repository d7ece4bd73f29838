#pragma once
// Writes rendered audio as a 16-bit stereo RIFF WAVE file. The frames go to a temporary file
// beside the target as they come; Commit fills in the sizes, syncs the data and only then gives
// the temporary the target's name, so a failed or abandoned render never leaves a broken file
// under that name.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace cx {

class WavFileWriter {
  public:
    WavFileWriter() = default;
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    // false when the temporary file cannot be created.
    bool Create(const std::string& path, uint32_t sampleRate);
    // Interleaved stereo floats, clipped to [-1, 1]; false once any write failed or the file
    // would pass the 4 GB a RIFF file can hold.
    bool Write(const float* interleaved, uint32_t frames);
    bool Commit();

    uint64_t Frames() const { return frames_; }

  private:
    bool WriteHeader();
    void Discard();

    std::FILE* file_ = nullptr;
    std::string target_;
    std::string temporary_;
    uint32_t rate_ = 0;
    uint64_t frames_ = 0;
    bool failed_ = false;
    std::vector<int16_t> samples_;  // one block converted
};

}  // namespace cx
