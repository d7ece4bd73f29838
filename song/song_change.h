#pragma once
// What changed in the song, as one typed value, and the list of those who want to hear of it.
// A change travels one way: whoever changes the song sends one notice to the song's
// subscribers, and each of them redraws from the song. An edit made of several steps holds the
// notices until it is done, so that its subscribers hear of it once.

#include <cstdint>
#include <vector>

namespace cx {

enum class ChangeKind : uint8_t {
    CurrentTrack,    // a request: make `track` current
    TrackChanged,    // the events or the attributes of `track` changed
    EventsChanged,   // events of the current track changed or moved (`events`)
    EventDeleted,    // the event at events.first was deleted
    EventInserted,   // a new event stands at events.first
    SongChanged,     // the track table changed; `newSong` when a different song is loaded
    PlayProgress,    // playback reached `time`: the index of an event in the Event List, ticks
                     // elsewhere
    CurrentEvent,    // the event at events.first is current
    Position,        // the song position moved to `time`; `select` makes the event there current
    EventSelection,  // the selected mark of the event at events.first changed
    RedrawAll,       // the time-signature map or the time format changed
    TrackSelection,  // `track` became selected or unselected
    FromTo,          // From or To changed
};

struct EventRange {
    uint32_t first = 0;
    // Only that one event changed, in place; otherwise every event from `first` on may have moved.
    bool onlyFirst = false;
    bool operator==(const EventRange&) const = default;
};

struct SongChange {
    ChangeKind kind = ChangeKind::RedrawAll;
    int track = 0;
    EventRange events;
    int64_t time = 0;
    bool newSong = false;
    bool select = false;
    // The event an edit leaves current, or -1 when it does not choose one.
    int64_t currentEvent = -1;

    bool operator==(const SongChange&) const = default;
    bool IsEventEdit() const {
        return kind == ChangeKind::EventsChanged || kind == ChangeKind::EventDeleted ||
               kind == ChangeKind::EventInserted;
    }

    static SongChange Of(ChangeKind kind) {
        SongChange c;
        c.kind = kind;
        return c;
    }
    static SongChange ForTrack(ChangeKind kind, int track) {
        SongChange c = Of(kind);
        c.track = track;
        return c;
    }
    static SongChange ForEvent(ChangeKind kind, int track, uint32_t index, bool onlyThat = false) {
        SongChange c = ForTrack(kind, track);
        c.events = EventRange{index, onlyThat};
        return c;
    }
    static SongChange ForTime(ChangeKind kind, int64_t time, bool select = false) {
        SongChange c = Of(kind);
        c.time = time;
        c.select = select;
        return c;
    }
    static SongChange Song(bool newSong) {
        SongChange c = Of(ChangeKind::SongChanged);
        c.newSong = newSong;
        return c;
    }
};

class ChangeListener {
  public:
    virtual ~ChangeListener() = default;
    virtual void SongChanged(const SongChange& change) = 0;
};

// Held by the song for its owner: the owner subscribes, the edits send.
class ChangeNotices {
  public:
    ChangeNotices() = default;
    ChangeNotices(const ChangeNotices&) = delete;
    ChangeNotices& operator=(const ChangeNotices&) = delete;

    void Subscribe(ChangeListener* listener);
    void Unsubscribe(ChangeListener* listener);
    // Delivered at once, or, while held, kept until the outermost hold ends.
    void Send(const SongChange& change);

    void Hold() { ++held_; }
    void Release();

  private:
    void Keep(const SongChange& change);
    void Deliver(const SongChange& change);

    std::vector<ChangeListener*> listeners_;
    std::vector<SongChange> pending_;
    int held_ = 0;
};

// Holds the notices of a song for its lifetime: an edit of several steps is told once.
class NoticeBatch {
  public:
    explicit NoticeBatch(ChangeNotices& notices) : notices_(notices) { notices_.Hold(); }
    ~NoticeBatch() { notices_.Release(); }
    NoticeBatch(const NoticeBatch&) = delete;
    NoticeBatch& operator=(const NoticeBatch&) = delete;

  private:
    ChangeNotices& notices_;
};

}  // namespace cx
