/*
 * Passes song changes to the subscribed listeners, at once when nothing is held, otherwise through
 * a pending list. Keep merges each held change into that list by kind and track, and the Release
 * that ends the outermost hold delivers what is left in order. Each Hold therefore needs its own
 * Release.
 */
#include "song/song_change.h"

#include <algorithm>

namespace cx {

// A null listener and one already on the list are ignored, so nobody is told twice of one change.
void ChangeNotices::Subscribe(ChangeListener* listener) {
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void ChangeNotices::Unsubscribe(ChangeListener* listener) {
    std::erase(listeners_, listener);
}

void ChangeNotices::Send(const SongChange& change) {
    if (held_ > 0)
        Keep(change);
    else
        Deliver(change);
}

void ChangeNotices::Release() {
    // With two holds open, the first Release only lowers the count to 1 and the second delivers. A
    // Release without a hold does nothing.
    if (held_ == 0 || --held_ > 0) return;
    std::vector<SongChange> ready;
    // The list is emptied before delivery, because a listener may hold and send again while it is
    // told, which would otherwise grow the vector being walked.
    ready.swap(pending_);
    for (const SongChange& change : ready) Deliver(change);
}

void ChangeNotices::Deliver(const SongChange& change) {
    // A listener may subscribe or leave while it is told.
    const std::vector<ChangeListener*> listeners = listeners_;
    for (ChangeListener* listener : listeners) listener->SongChanged(change);
}

// An event edit says more than the track change its unlocking sent, and names the event it
// leaves current; so the held notices of one edit come out as one.
void ChangeNotices::Keep(const SongChange& change) {
    using K = ChangeKind;
    auto lastEdit = [&]() -> SongChange* {
        return !pending_.empty() && pending_.back().IsEventEdit() ? &pending_.back() : nullptr;
    };
    if (change.kind == K::TrackChanged) {
        // A kept event edit already implies that its track changed, so a later track change adds
        // nothing.
        const bool told = std::any_of(pending_.begin(), pending_.end(), [&](const SongChange& c) {
            return (c.kind == K::TrackChanged || c.IsEventEdit()) && c.track == change.track;
        });
        if (!told) pending_.push_back(change);
        return;
    }
    if (change.kind == K::CurrentEvent) {
        // Only an edit at the very end of the list takes the current event; after any other kind
        // of notice it is kept separately, so the order holds.
        if (SongChange* edit = lastEdit(); edit && edit->track == change.track) {
            edit->currentEvent = change.events.first;
            return;
        }
        pending_.push_back(change);
        return;
    }
    if (change.IsEventEdit()) {
        // The reverse case: track changes kept before the edit are dropped, since the edit says
        // more.
        std::erase_if(pending_, [&](const SongChange& c) {
            return c.kind == K::TrackChanged && c.track == change.track;
        });
        SongChange* edit = lastEdit();
        if (edit && edit->kind == K::EventsChanged && change.kind == K::EventsChanged &&
            edit->track == change.track) {
            const bool same = edit->events.first == change.events.first;
            // Two in-place changes of event 5 stay a change of event 5 alone. Changes of events 5
            // and 8 become first 5 with onlyFirst false, which covers everything from 5 on.
            edit->events.onlyFirst = same && edit->events.onlyFirst && change.events.onlyFirst;
            edit->events.first = std::min(edit->events.first, change.events.first);
            edit->currentEvent = change.currentEvent;
            return;
        }
        pending_.push_back(change);
        return;
    }
    // Only a repeat directly after its equal is dropped; the same change further back is kept
    // again.
    if (!pending_.empty() && pending_.back() == change) return;
    pending_.push_back(change);
}

}  // namespace cx
