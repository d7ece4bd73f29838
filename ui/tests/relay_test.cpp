// The relay of the song's change notices: each notice reaches exactly the windows its row
// names, once, with the frame's own work done first.
#include <QTest>
#include <map>
#include <memory>

#include "song/codec.h"
#include "song/host.h"
#include "song/musical_time.h"
#include "song/testing/quiet_host.h"
#include "song/undo.h"
#include "trackops/event_edits.h"
#include "ui/frame/program_relay.h"
#include "ui/tests/ui_test_support.h"

using namespace cx;
using namespace cx::ui;
using cx::ui::testing::FakeTransport;
using cx::ui::testing::RecordingTarget;
using S = RelaySlot;

namespace {

// Drives both the attaching of the recorders and the reading of them. A slot left out here would
// have no recorder, and notices sent to it would go unseen.
constexpr S kAllSlots[] = {S::TrackList,       S::Toolbar,  S::EventList,  S::PianoRoll,
                           S::AuditionPatches, S::SongView, S::StepRecord, S::Keyboard};

const char* SlotName(S slot) {
    // Indexed by the slot's numeric value, so the names must stand in the order of the
    // enumeration. They are the keys the expected results are written with.
    static const char* kNames[] = {"TrackList",       "Toolbar",  "EventList",  "PianoRoll",
                                   "AuditionPatches", "SongView", "StepRecord", "Keyboard"};
    return kNames[static_cast<size_t>(slot)];
}

// A song of three one-note tracks, and a recorder in every slot.
struct RelayBench {
    // Builds the song before any recorder is attached, then clears what the first notice caused,
    // so that a test sees only its own traffic. Track 1 is current, which decides which changes
    // concern the editors.
    RelayBench() : song(std::make_unique<Song>()), relay(*song, transport) {
        SetHost(&quiet);
        NewSong(*song);
        for (int i = 0; i < 3; ++i) {
            ReserveNotes(*song, i, 2);
            Event& note = song->tracks[i].noteData()[0];
            note = Event{};
            // The notes start at 0, 480 and 960 and last 240 ticks, so the song ends at 960 + 240
            // = 1200, the end on which the position rows rely.
            note.time = static_cast<uint32_t>(i * 480);
            note.status = 0x90;
            note.data1 = 60;
            note.data2 = 90;
            note.value = 240;
            song->tracks[i].noteCount = 1;
            MarkTrackChanged(*song, i, true);
        }
        SetCurrentTrack(*song, 1);
        for (const S slot : kAllSlots) relay.SetTarget(slot, &targets[static_cast<size_t>(slot)]);
        relay.SongChanged(SongChange::Song(false));  // the song length, as after any change
        Clear();
    }
    // The host is a member of this bench, so it is withdrawn before the members are destroyed and
    // no pointer to it remains.
    ~RelayBench() { SetHost(nullptr); }

    // The transport is overwritten in place instead of replaced, because the relay was constructed
    // with this very object.
    void Clear() {
        for (RecordingTarget& target : targets) target.received.clear();
        transport = FakeTransport{};
    }
    // Each slot's notices, for a readable comparison.
    std::map<std::string, std::vector<SongChange>> Got() const {
        // Slots that heard nothing are left out, so a notice to a window not expected shows up as
        // an extra key. The vectors keep order and number, so a notice delivered twice fails as
        // well.
        std::map<std::string, std::vector<SongChange>> got;
        for (const S slot : kAllSlots) {
            const auto& received = targets[static_cast<size_t>(slot)].received;
            if (!received.empty()) got[SlotName(slot)] = received;
        }
        return got;
    }

    // Members are constructed in this order: the relay needs the song and the transport to exist
    // already, and being declared after them it is also destroyed before them.
    QuietHost quiet;
    FakeTransport transport;
    std::unique_ptr<Song> song;
    ProgramRelay relay;
    std::array<RecordingTarget, kRelaySlots> targets;
};

using Expected = std::map<std::string, std::vector<SongChange>>;

}  // namespace

// Needed to carry the type through a test table. The macro must stand outside the unnamed
// namespace, which is why that is closed and reopened. The alias also keeps the comma of the map
// type from splitting the macro's argument.
Q_DECLARE_METATYPE(Expected)

Q_DECLARE_METATYPE(SongChange)

namespace {

using K = ChangeKind;
SongChange OfTrack(K kind, int track) {
    return SongChange::ForTrack(kind, track);
}
// Always concerns track 1, the bench's current track, the one the editors show.
SongChange OfEvent(K kind, uint32_t index, bool onlyThat = false) {
    return SongChange::ForEvent(kind, 1, index, onlyThat);
}
SongChange Time(int64_t time, bool select = false) {
    return SongChange::ForTime(K::Position, time, select);
}

}  // namespace

// The table test checks one notice at a time against the windows that must hear it. The others
// cover what a table row can't: real edits, suppressed notices, a window that answers back, and
// the relay's own work on the song.
class RelayTest : public QObject {
    Q_OBJECT

  private slots:
    void EachNoticeReachesTheWindowsOfItsRow_data() {
        QTest::addColumn<SongChange>("change");
        QTest::addColumn<Expected>("expected");
        // Builds the common case, in which every named window gets the same single notice. Rows
        // where windows hear different things add to the result or replace entries.
        auto all = [](std::initializer_list<const char*> names, SongChange c) {
            Expected e;
            for (const char* name : names) e[name] = {c};
            return e;
        };
        QTest::newRow("current track") << OfTrack(K::CurrentTrack, 2)
                                       << all({"TrackList", "Toolbar", "EventList", "PianoRoll",
                                               "AuditionPatches", "SongView"},
                                              OfTrack(K::CurrentTrack, 2));
        // The song has tracks 0 to 2, so 40 becomes 3, and the windows must receive the corrected
        // number, not the one sent.
        QTest::newRow("current track clamped to the slot after the last track")
            << OfTrack(K::CurrentTrack, 40)
            << all({"TrackList", "Toolbar", "EventList", "PianoRoll", "AuditionPatches",
                    "SongView"},
                   OfTrack(K::CurrentTrack, 3));
        {
            Expected e =
                all({"TrackList", "AuditionPatches", "SongView"}, OfTrack(K::TrackChanged, 1));
            // The editors show track 1, so they get a current-track notice, which makes them load
            // it again, in place of the change itself. The Toolbar's notice carries track 0 here,
            // whichever track changed.
            e["EventList"] = {OfTrack(K::CurrentTrack, 1)};
            e["PianoRoll"] = {OfTrack(K::CurrentTrack, 1)};
            e["Toolbar"] = {OfTrack(K::TrackChanged, 0)};
            QTest::newRow("a change of the current track reloads the editors")
                << OfTrack(K::TrackChanged, 1) << e;
        }
        {
            // Track 2 isn't the one in the editors, so the Event List and Piano Roll must hear
            // nothing.
            Expected e =
                all({"TrackList", "AuditionPatches", "SongView"}, OfTrack(K::TrackChanged, 2));
            e["Toolbar"] = {OfTrack(K::TrackChanged, 0)};
            QTest::newRow("a change of another track") << OfTrack(K::TrackChanged, 2) << e;
        }
        // An event edit is split in two: the editors get the edit with its index and current
        // event, while the other windows learn only that track 1 changed.
        for (const K kind : {K::EventsChanged, K::EventDeleted, K::EventInserted}) {
            SongChange edit = OfEvent(kind, 5, true);
            edit.currentEvent = 5;
            Expected e = all({"TrackList", "AuditionPatches", "SongView", "Toolbar"},
                             OfTrack(K::TrackChanged, 1));
            e["EventList"] = {edit};
            e["PianoRoll"] = {edit};
            QTest::addRow("event edit %d", static_cast<int>(kind)) << edit << e;
        }
        for (const bool newSong : {false, true}) {
            QTest::addRow("song changed (%d)", newSong)
                << SongChange::Song(newSong)
                << all({"TrackList", "Toolbar", "StepRecord", "SongView", "AuditionPatches",
                        "EventList", "PianoRoll", "Keyboard"},
                       SongChange::Song(newSong));
        }
        // An empty expectation means that no slot at all may receive the notice.
        QTest::newRow("play progress is not the frame's")
            << SongChange::ForTime(K::PlayProgress, 7) << Expected{};
        QTest::newRow("current event")
            << OfEvent(K::CurrentEvent, 4)
            << all({"EventList", "PianoRoll"}, OfEvent(K::CurrentEvent, 4));
        QTest::newRow("position") << Time(500, true)
                                  << all({"Toolbar", "SongView", "EventList", "PianoRoll"},
                                         Time(500, true));
        // The windows get the limited time, so none of them has to deal with a negative position.
        QTest::newRow("position before the start is 0")
            << Time(-30) << all({"Toolbar", "SongView", "EventList", "PianoRoll"}, Time(0));
        // The song ends at 1200 (measure 3 at 480 ticks a measure): the limit is measure 4.
        QTest::newRow("position past the end is the next measure")
            << Time(999999) << all({"Toolbar", "SongView", "EventList", "PianoRoll"}, Time(1440));
        QTest::newRow("event selection")
            << OfEvent(K::EventSelection, 3)
            << all({"EventList", "PianoRoll"}, OfEvent(K::EventSelection, 3));
        QTest::newRow("redraw all")
            << SongChange::Of(K::RedrawAll)
            << all({"TrackList", "Toolbar", "EventList", "PianoRoll", "SongView", "StepRecord"},
                   SongChange::Of(K::RedrawAll));
        QTest::newRow("track selection")
            << OfTrack(K::TrackSelection, 2) << all({"SongView"}, OfTrack(K::TrackSelection, 2));
        QTest::newRow("from and to")
            << SongChange::Of(K::FromTo) << all({"Toolbar", "SongView"}, SongChange::Of(K::FromTo));
    }
    // Runs once for each row, with a new bench each time. The notice goes through the song's own
    // channel instead of a direct call, so the relay's connection to the song is tested too.
    void EachNoticeReachesTheWindowsOfItsRow() {
        QFETCH(SongChange, change);
        QFETCH(Expected, expected);
        RelayBench bench;
        bench.song->notices.Send(change);
        QCOMPARE(bench.Got(), expected);
    }

    // The edit's unlocking says the track changed; the edit says what moved. The windows hear
    // one notice each, and the editors keep the track instead of reloading it.
    void AnEventEditReachesEachWindowOnce() {
        RelayBench bench;
        UndoBegin(*bench.song, false);
        // Moves the note from 480 to 600. It then ends at 840, still before the song's end at
        // 1200, so the length stays the same.
        LockNotes(*bench.song, 1, true)[0].time = 600;
        UnlockNotes(*bench.song, 1, false);
        // The track has a single event, so sorting leaves it at index 0, the index and current
        // event expected in the notice.
        ResortEvent(*bench.song, 0, true);
        UndoEnd(*bench.song);
        SongChange moved = OfEvent(K::EventsChanged, 0, true);
        moved.currentEvent = 0;
        Expected e;
        for (const char* name : {"TrackList", "AuditionPatches", "SongView", "Toolbar"})
            e[name] = {OfTrack(K::TrackChanged, 1)};
        e["EventList"] = {moved};
        e["PianoRoll"] = {moved};
        QCOMPARE(bench.Got(), e);
    }

    void TrackChangesAreIgnoredWhileLoadingOrUpdatingManyTracks() {
        RelayBench bench;
        bench.song->loading = true;
        bench.relay.SongChanged(OfTrack(K::TrackChanged, 1));
        bench.song->loading = false;
        bench.relay.SetMultiTrackUpdate(true);
        bench.relay.SongChanged(OfTrack(K::TrackChanged, 1));
        QVERIFY(bench.Got().empty());
        // Suppression must also hold back the relay's work on the transport, not just the notices
        // to the windows.
        QCOMPARE(bench.transport.inputMaps, 0);
        bench.relay.SetMultiTrackUpdate(false);
        bench.relay.SongChanged(OfTrack(K::TrackChanged, 1));
        // Exactly 1: the changes ignored earlier are not made up for when the update ends, so only
        // the last one counts.
        QCOMPARE(bench.transport.inputMaps, 1);
    }

    // The window's answer arrives while the relay is still delivering to it. It must go on to the
    // other windows but not return to its sender, which would otherwise be told to follow itself.
    void PositionIsNotRelayedToTheEventListWhileItSendsTheCurrentEvent() {
        RelayBench bench;
        // The Event List answers the current event with a position, as it does when it follows.
        struct Echo final : MessageTarget {
            Song* song = nullptr;
            std::vector<K> got;
            void Receive(const SongChange& change) override {
                got.push_back(change.kind);
                // Answers both a current-event notice and an edit that carries a current event,
                // the two ways in which the relay can tell the list where it stands.
                if (change.kind == K::CurrentEvent || change.currentEvent >= 0)
                    song->notices.Send(Time(240));
            }
        } echo;
        echo.song = bench.song.get();
        bench.relay.SetTarget(S::EventList, &echo);
        bench.song->notices.Send(OfEvent(K::CurrentEvent, 2));
        SongChange edit = OfEvent(K::EventsChanged, 2);
        edit.currentEvent = 2;
        bench.song->notices.Send(edit);
        QCOMPARE(echo.got, (std::vector<K>{K::CurrentEvent, K::EventsChanged}));
        // The mark that a delivery is under way must be gone afterwards, or later positions would
        // be kept from the Event List too.
        QVERIFY(!bench.relay.Relaying());
        // The first 240 answers the current event, which isn't itself sent to the Toolbar. For the
        // edit the Toolbar hears of the track change first and then the second 240, so it is
        // served before the Event List.
        QCOMPARE(bench.targets[size_t(S::Toolbar)].received,
                 (std::vector<SongChange>{Time(240), OfTrack(K::TrackChanged, 1), Time(240)}));
    }

    // Sends the same kind of notice twice, first without and then with the new-song flag. Only the
    // second may clear undo, change the track and call onNewSong. The edit at the start provides
    // an undo step that can be lost.
    void ANewSongClearsUndoMakesTrackZeroCurrentAndRetitles() {
        RelayBench bench;
        UndoBegin(*bench.song, false);
        LockNotes(*bench.song, 1, true)->data2 = 10;
        UnlockNotes(*bench.song, 1, true);
        UndoEnd(*bench.song);
        QVERIFY(UndoAvailable(*bench.song));
        int titles = 0;
        bench.relay.onNewSong = [&] { ++titles; };

        bench.song->notices.Send(SongChange::Song(false));
        QVERIFY(UndoAvailable(*bench.song));
        QCOMPARE(bench.song->currentTrack, 1);
        QCOMPARE(titles, 0);

        bench.song->notices.Send(SongChange::Song(true));
        QVERIFY(!UndoAvailable(*bench.song));
        QCOMPARE(bench.song->currentTrack, 0);
        QCOMPARE(titles, 1);
    }

    void ACurrentTrackPastTheTableBecomesTheEmptySlot() {
        RelayBench bench;
        // Set directly, without a notice, so that the number stays stale until the song notice
        // below makes the relay correct it.
        bench.song->currentTrack = 3;
        ClearTrackSlot(*bench.song, 2, true);
        // Tracks 0 and 1 remain, so slot 2 is the empty one after the last track, and the current
        // track 3 has to come down to it.
        bench.song->trackCount = 2;
        bench.song->notices.Send(SongChange::Song(false));
        QCOMPARE(bench.song->currentTrack, 2);
    }
};

QTEST_MAIN(RelayTest)
#include "relay_test.moc"
