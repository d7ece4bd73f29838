/*
 * Moves each wave through idle, prepared and playing and back, with its open stream kept in the
 * song's wave table next to its state. PrepareWave opens and queues, PlayWave starts or cancels,
 * and the output's completion leads through OnCompletion to FinishWave, which closes the stream
 * and gives the pending wave its turn. Completions arrive only while DeliverCompletions runs, from
 * Poll or StopAllWaves, so states do not change between those calls and the player's own.
 */
#include "audio/wave_player.h"

#include "song/host.h"

namespace cx {

WavePlayer::WavePlayer(Song& song, AudioOutput& output) : song_(song), output_(output) {
    output_.SetCompletionHandler(
        [this](AudioStreamId stream, uint32_t wave) { OnCompletion(stream, wave); });
}

WavePlayer::~WavePlayer() {
    // The handler must still be set here, as StopAllWaves delivers completions through it. It is
    // cleared afterwards because it captures `this`.
    StopAllWaves();
    output_.SetCompletionHandler(nullptr);
}

bool WavePlayer::InTable(int wave) const {
    return wave >= 0 && static_cast<size_t>(wave) < song_.waves.size();
}

void WavePlayer::MakePending(int wave) {
    // Asking again for the wave that already waits loses nothing and shows no text.
    if (pending_ && *pending_ != wave) ShowStatusText(kMsgWavesTooClose);
    pending_ = wave;
}

void WavePlayer::PrepareWave(int wave) {
    if (!InTable(wave)) return;
    Wave& w = song_.waves[static_cast<size_t>(wave)];
    if (w.state == kWavePrepared || w.state == kWavePlaying) {
        MakePending(wave);
        return;
    }
    AudioStreamId stream = 0;
    const AudioStatus opened = output_.Open(w.format, static_cast<uint32_t>(wave), stream);
    if (opened == AudioStatus::Unsupported) {
        ShowStatusText(kMsgWaveNoDevice);
        w.state = kWaveUnplayable;
        return;
    }
    if (opened == AudioStatus::Busy) {
        MakePending(wave);
        return;
    }
    if (opened != AudioStatus::Ok) {
        ShowStatusText(Message::Verbatim(output_.ErrorText(opened)));
        return;
    }
    const AudioStatus queued = output_.Queue(stream, w.samples);
    if (queued != AudioStatus::Ok) {
        // The stream is not yet stored in the wave, so no later call could find it to release it.
        output_.Close(stream);
        if (queued == AudioStatus::NoMemory) {
            ShowStatusText(kMsgWaveNoMemoryToPlay);
        } else {
            ShowStatusText(Message::Verbatim(output_.ErrorText(queued)));
        }
        return;
    }
    w.stream = stream;
    w.state = kWavePrepared;
}

void WavePlayer::PlayWave(int wave, bool start, int64_t dueNanos) {
    if (!InTable(wave)) return;
    Wave& w = song_.waves[static_cast<size_t>(wave)];
    if (w.state == kWaveUnplayable) return;
    if (w.state != kWavePrepared) {
        // The moment this wave was waiting for has passed; left pending, it would be prepared
        // after its event.
        if (pending_ == wave) pending_.reset();
        ShowStatusText(kMsgWavesTooClose);
        return;
    }
    if (start) {
        const uint64_t frame = dueNanos < 0 ? AudioOutput::kStartNow : output_.FrameAt(dueNanos);
        const AudioStatus started = output_.Start(w.stream, frame);
        if (started == AudioStatus::Ok) {
            w.state = kWavePlaying;
            return;
        }
        ShowStatusText(Message::Verbatim(output_.ErrorText(started)));
    }
    // Cancelled: the output reports the sound done, and FinishWave releases it then.
    output_.Stop(w.stream);
}

void WavePlayer::FinishWave(int wave) {
    if (InTable(wave)) {
        Wave& w = song_.waves[static_cast<size_t>(wave)];
        if (w.state == kWavePrepared || w.state == kWavePlaying) {
            if (w.stream != 0) output_.Close(w.stream);
            w.stream = 0;
            w.state = kWaveIdle;
        }
    }
    // Reached even when `wave` had nothing to release.
    if (pending_) {
        const int next = *pending_;
        // Cleared before the call, because PrepareWave may make the same wave pending again when
        // the output is still busy.
        pending_.reset();
        PrepareWave(next);
    }
}

void WavePlayer::OnCompletion(AudioStreamId stream, uint32_t wave) {
    const int index = static_cast<int>(wave);
    // The index alone is not enough: the wave may since have been given another stream, which must
    // not be closed by an old report.
    if (InTable(index) && song_.waves[wave].stream == stream) {
        FinishWave(index);
    } else {
        // A sound whose wave is no longer the one it was opened for.
        output_.Close(stream);
    }
}

bool WavePlayer::Sounding() const {
    for (const Wave& w : song_.waves)
        if (w.state == kWavePlaying) return true;
    return false;
}

void WavePlayer::StopAllWaves() {
    // Nothing is to be prepared once everything stops: a pending wave would otherwise be opened
    // by the first FinishWave below and hold its stream until the next playback.
    pending_.reset();
    for (Wave& w : song_.waves) {
        if (w.state == kWavePrepared || w.state == kWavePlaying) output_.Stop(w.stream);
    }
    // Runs OnCompletion for the stops just recorded, so most of the release happens inside this
    // call.
    output_.DeliverCompletions();
    // An output that failed to report a stop still gives the wave up.
    for (Wave& w : song_.waves) {
        if (w.state != kWavePrepared && w.state != kWavePlaying) continue;
        if (w.stream != 0) output_.Close(w.stream);
        w.stream = 0;
        w.state = kWaveIdle;
    }
}

void WavePlayer::ListenWave(int wave) {
    if (!InTable(wave)) {
        song_.messages.Say(kMsgListenNoWave);
        return;
    }
    Wave& w = song_.waves[static_cast<size_t>(wave)];
    if (w.state == kWavePrepared || w.state == kWavePlaying) {
        song_.messages.Say(kMsgListenBusy);
        return;
    }
    // Remembers a wait requested before Listen, so that only one caused by this call is withdrawn.
    const bool wasPending = pending_ == wave;
    PrepareWave(wave);
    // Listening is now or never: a wave that found no free output is not played later.
    if (!wasPending && pending_ == wave) pending_.reset();
    if (w.state == kWavePrepared) {
        PlayWave(wave, true, -1);
        // A failed start leaves the wave prepared until its stop is reported, so anything but
        // playing means failure.
        if (w.state != kWavePlaying) song_.messages.Say(kMsgListenPlayFailed);
    } else if (w.state == kWaveUnplayable) {
        song_.messages.Say(kMsgListenUnplayable);
    } else {
        song_.messages.Say(kMsgListenSetupFailed);
    }
}

}  // namespace cx
