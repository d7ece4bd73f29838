// X31: the work the tick leaves for a client thread, handed back by the client as it received
// it in a MsgEngineInternal. Every pointer is checked against the engine's own records before use.
// TbMciCommand runs one MCI command at once, as an MCI event does when it is handed back.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/src/engine_state.h"
#include "engine/src/errors.h"
#include "engine/src/mci.h"
#include "engine/src/notify.h"
#include "engine/src/out_queue.h"
#include "engine/src/record.h"
#include "engine/src/resident.h"
#include "engine/src/scheduler.h"
#include "tonebus.h"

namespace tb {

namespace {

PlayTrack* TrackAt(intptr_t pointer) {
    Scheduler& s = Sched();
    for (int i = 0; i < s.trackCount; ++i) {
        if (reinterpret_cast<intptr_t>(&s.tracks[i]) == pointer) return &s.tracks[i];
    }
    return nullptr;
}

bool Inside(const TbBlock& block, const uint8_t* p) {
    const auto* begin = static_cast<const uint8_t*>(block.data);
    return begin && p >= begin && p < begin + block.size;
}

// The lent block holding `pointer`, or nullopt.
const uint8_t* BlockEnd(const uint8_t* p) {
    Scheduler& s = Sched();
    for (int i = 0; i < s.trackCount; ++i) {
        for (const TbBlock* block : {&s.tracks[i].block, &s.tracks[i].replacement}) {
            if (Inside(*block, p)) return static_cast<const uint8_t*>(block->data) + block->size;
        }
    }
    return nullptr;
}

// The command text of the FF 7F event at `pointer`.
bool MciText(intptr_t pointer, std::string& text) {
    const auto* p = reinterpret_cast<const uint8_t*>(pointer);
    const uint8_t* end = BlockEnd(p);
    if (!end || end - p < 3 || p[0] != 0xFF || p[1] != 0x7F) return false;
    TrackCursor cursor{p, p, end, 0, -1};
    const TrackEvent event = ReadEvent(cursor, TrackStyle{});
    if (event.kind != EventKind::Mci) return false;
    const auto* chars = reinterpret_cast<const char*>(event.data + 4);
    size_t length = event.length - 4;
    while (length > 0 && chars[length - 1] == '\0') --length;
    text.assign(chars, length);
    return true;
}

void AdoptReplacement(PlayTrack& t) {
    if (t.replacementState.load(std::memory_order_acquire) != kReplacementTaken) return;
    const TbBlock old = t.block;
    UnlockRange(old.data, old.size);
    t.block = t.replacement;
    t.replacement = {};
    t.replacementState.store(kNoReplacement, std::memory_order_release);
    SendFromClient(TbMsgRecordBufferFull, reinterpret_cast<uintptr_t>(old.data), -1);
}

}  // namespace

void ProcessInternal(uintptr_t kind, intptr_t pointer) {
    switch (kind) {
        case TbInternalLongDone:
            // A long-message header the device is done with. This engine's devices report that
            // themselves; a header handed back here is checked and marked done all the same.
            LongHeaderDone(reinterpret_cast<const void*>(pointer));
            break;
        case TbInternalRecordBuffer:
            HandBackFilledBuffer(pointer);
            break;
        case TbInternalReplacement:
            if (PlayTrack* t = TrackAt(pointer)) AdoptReplacement(*t);
            break;
        case TbInternalSwitchMuted:
            // The tick silenced the track itself, due at the switch: a silence from here would
            // come up to a lookahead early, or late, as the client happens to hand it back.
            break;
        case TbInternalMci: {
            std::string text;
            std::string reply;
            std::string error;
            if (MciText(pointer, text) && !RunMciCommand(text, reply, error)) SetMciError(error);
            break;
        }
        default:
            // Input buffers (TbInternalInputBuffer), which this engine frees and re-queues without
            // a detour through the client.
            break;
    }
}

}  // namespace tb

extern "C" TB_EXPORT int16_t X31(uintptr_t kind, intptr_t pointer) {
    return tb::Guarded<int16_t>(0, [&]() -> int16_t {
        tb::ProcessInternal(kind, pointer);
        return 1;
    });
}

extern "C" TB_EXPORT int16_t TbMciCommand(const char* command, char* reply, uint16_t size) {
    return tb::Guarded<int16_t>(0, [&]() -> int16_t {
        std::string answer;
        std::string error;
        const bool ok = tb::RunMciCommand(command ? command : "", answer, error);
        if (!ok) tb::SetMciError(error);
        if (reply && size > 0) {
            const size_t n = std::min<size_t>(answer.size(), size - 1u);
            std::memcpy(reply, answer.data(), n);
            reply[n] = '\0';
        }
        return ok ? 1 : 0;
    });
}
