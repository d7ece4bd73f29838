// The relay of the program messages: each message reaches exactly the windows its row names,
// with the frame's own work done first.
#include <QTest>
#include <map>
#include <memory>

#include "song/codec.h"
#include "song/host.h"
#include "song/musical_time.h"
#include "song/testing/quiet_host.h"
#include "song/undo.h"
#include "ui/frame/program_relay.h"
#include "ui/tests/ui_test_support.h"

using namespace cx;
using namespace cx::ui;
using cx::ui::testing::FakeTransport;
using cx::ui::testing::RecordingTarget;
using Received = RecordingTarget::Received;
using S = RelaySlot;

namespace {

// Both the wiring of the recorders and Got() loop over this list, so a slot left out would have no
// recorder and a message sent to it would go unnoticed. The order here is free, as each use casts
// the slot to its own index.
constexpr S kAllSlots[] = {S::TrackList,       S::Toolbar,  S::EventList,  S::PianoRoll,
                           S::AuditionPatches, S::SongView, S::StepRecord, S::Keyboard};

// The names are looked up by the slot's enum value with no range check, so they have to stand in
// the order in which RelaySlot declares its values, and a new slot needs its name here as well.
const char* SlotName(S slot) {
    static const char* kNames[] = {"TrackList",       "Toolbar",  "EventList",  "PianoRoll",
                                   "AuditionPatches", "SongView", "StepRecord", "Keyboard"};
    return kNames[static_cast<size_t>(slot)];
}

// A song of three one-note tracks, and a recorder in every slot.
struct RelayBench {
    RelayBench() : song(std::make_unique<Song>()), relay(*song, transport) {
        // The host is a global pointer to a member of this bench. It goes in before the song is
        // set up and comes out again in the destructor.
        SetHost(&quiet);
        NewSong(*song);
        // The notes start at 0, 480 and 960 and last 240 ticks, so the song ends at 960 + 240 =
        // 1200. The rows on clamped positions and on the slot after the last track depend on these
        // numbers.
        for (int i = 0; i < 3; ++i) {
            ReserveNotes(*song, i, 2);
            Event& note = song->tracks[i].noteData()[0];
            // Resets the fields that are not set below, such as the flags, before the note is
            // filled in.
            note = Event{};
            note.time = static_cast<uint32_t>(i * 480);
            note.status = 0x90;
            note.data1 = 60;
            note.data2 = 90;
            note.value = 240;
            song->tracks[i].noteCount = 1;
            MarkTrackChanged(*song, i, true);
        }
        // Track 1 is current in every test that does not change it, so a message with 1 concerns
        // the current track and one with 2 concerns another.
        SetCurrentTrack(*song, 1);
        for (const S slot : kAllSlots) relay.SetTarget(slot, &targets[static_cast<size_t>(slot)]);
        relay.Handle(MsgSongChanged, 0, 0);  // the song length, as after any change
        // The call above has already sent messages to the recorders. They are dropped here so that
        // a test sees only what it causes itself.
        Clear();
    }
    // The body runs before the members are destroyed, so the global pointer is gone before quiet
    // is.
    ~RelayBench() { SetHost(nullptr); }

    void Clear() {
        for (RecordingTarget& target : targets) target.received.clear();
        // Assigning in place resets the counters while the relay goes on using the same object.
        transport = FakeTransport{};
    }
    // Each slot's messages, for a readable comparison.
    std::map<std::string, std::vector<Received>> Got() const {
        // Windows that received nothing get no entry. An expected map therefore names only the
        // windows that are reached, and one message to any other window makes the comparison fail.
        std::map<std::string, std::vector<Received>> got;
        for (const S slot : kAllSlots) {
            const auto& received = targets[static_cast<size_t>(slot)].received;
            if (!received.empty()) got[SlotName(slot)] = received;
        }
        return got;
    }

    // The order of the members counts: the relay is constructed from the song and the transport,
    // so both have to be declared before it.
    QuietHost quiet;
    FakeTransport transport;
    std::unique_ptr<Song> song;
    ProgramRelay relay;
    std::array<RecordingTarget, kRelaySlots> targets;
};

using Expected = std::map<std::string, std::vector<Received>>;

}  // namespace

// Lets the map travel through a QVariant, which the test table needs for its "expected" column.
Q_DECLARE_METATYPE(Expected)

class RelayTest : public QObject {
    Q_OBJECT

  private slots:
    void EachMessageReachesTheWindowsOfItsRow_data() {
        QTest::addColumn<uint>("message");
        QTest::addColumn<qulonglong>("wParam");
        QTest::addColumn<qlonglong>("lParam");
        QTest::addColumn<Expected>("expected");
        // Builds the common case, in which each named window gets the same message exactly once.
        // Rows with exceptions overwrite or add single entries afterwards.
        auto all = [](std::initializer_list<const char*> names, Received r) {
            Expected e;
            for (const char* name : names) e[name] = {r};
            return e;
        };
        QTest::newRow("1224 current track") << 1224u << 0ull << 2ll
                                            << all({"TrackList", "Toolbar", "EventList",
                                                    "PianoRoll", "AuditionPatches", "SongView"},
                                                   {1224, 0, 2});
        // The tracks are 0 to 2, so 40 is cut down to 3, the first unused slot, and the windows
        // see the clamped number.
        QTest::newRow("1224 clamped to the slot after the last track")
            << 1224u << 0ull << 40ll
            << all({"TrackList", "Toolbar", "EventList", "PianoRoll", "AuditionPatches",
                    "SongView"},
                   {1224, 0, 3});
        {
            // Track 1 is current, so the two editors are told 1224 for it in place of 1225. The
            // Toolbar gets 1225 with 0 rather than the track number.
            Expected e = all({"TrackList", "AuditionPatches", "SongView"}, {1225, 0, 1});
            e["EventList"] = {{1224, 0, 1}};
            e["PianoRoll"] = {{1224, 0, 1}};
            e["Toolbar"] = {{1225, 0, 0}};
            QTest::newRow("1225 of the current track reloads the editors")
                << 1225u << 0ull << 1ll << e;
        }
        {
            // Track 2 is not current, so the editors have nothing to reload and get no message at
            // all.
            Expected e = all({"TrackList", "AuditionPatches", "SongView"}, {1225, 0, 2});
            e["Toolbar"] = {{1225, 0, 0}};
            QTest::newRow("1225 of another track") << 1225u << 0ull << 2ll << e;
        }
        // The editors get the edit message with both parameters unchanged, while the other windows
        // are told only 1225 with the track. The 1 is the wParam and also the bench's current
        // track.
        for (const uint message : {1226u, 1227u, 1228u}) {
            Expected e = all({"TrackList", "AuditionPatches", "SongView", "Toolbar"}, {1225, 0, 1});
            e["EventList"] = {{message, 1, 5}};
            e["PianoRoll"] = {{message, 1, 5}};
            QTest::addRow("%u event edits", message) << message << 1ull << 5ll << e;
        }
        // wParam 1 makes the frame do extra work for a new song, but the windows reached are the
        // same eight for both values.
        for (const qulonglong w : {0ull, 1ull}) {
            QTest::addRow("1229 song changed (%llu)", w)
                << 1229u << w << 0ll
                << all({"TrackList", "Toolbar", "StepRecord", "SongView", "AuditionPatches",
                        "EventList", "PianoRoll", "Keyboard"},
                       {1229, static_cast<uintptr_t>(w), 0});
        }
        // An empty map means that no window may receive anything. Handle still has to return 0.
        QTest::newRow("1230 is not the frame's") << 1230u << 0ull << 7ll << Expected{};
        QTest::newRow("1233 current event")
            << 1233u << 0ull << 4ll << all({"EventList", "PianoRoll"}, {1233, 0, 4});
        QTest::newRow("1234 position")
            << 1234u << 1ull << 500ll
            << all({"Toolbar", "SongView", "EventList", "PianoRoll"}, {1234, 1, 500});
        // The column is signed, so -30 reaches Handle as a negative position and is raised to 0.
        QTest::newRow("1234 before the start is 0")
            << 1234u << 0ull << -30ll
            << all({"Toolbar", "SongView", "EventList", "PianoRoll"}, {1234, 0, 0});
        // The song ends at 1200 (measure 3 at 480 ticks a measure): the limit is measure 4.
        QTest::newRow("1234 past the end is the next measure")
            << 1234u << 0ull << 999999ll
            << all({"Toolbar", "SongView", "EventList", "PianoRoll"}, {1234, 0, 1440});
        QTest::newRow("1235 event selection")
            << 1235u << 0ull << 3ll << all({"EventList", "PianoRoll"}, {1235, 0, 3});
        QTest::newRow("1236 redraw all")
            << 1236u << 0ull << 0ll
            << all({"TrackList", "Toolbar", "EventList", "PianoRoll", "SongView", "StepRecord"},
                   {1236, 0, 0});
        QTest::newRow("1237 track selection")
            << 1237u << 0ull << 2ll << all({"SongView"}, {1237, 0, 2});
        QTest::newRow("1238 from and to")
            << 1238u << 0ull << 0ll << all({"Toolbar", "SongView"}, {1238, 0, 0});
    }
    void EachMessageReachesTheWindowsOfItsRow() {
        QFETCH(uint, message);
        QFETCH(qulonglong, wParam);
        QFETCH(qlonglong, lParam);
        QFETCH(Expected, expected);
        // Each row gets a new bench, so neither messages nor the current track carry over from the
        // row before.
        RelayBench bench;
        QCOMPARE(bench.relay.Handle(message, wParam, static_cast<intptr_t>(lParam)), intptr_t{0});
        QCOMPARE(bench.Got(), expected);
    }

    void AnEventEditSuppressesExactlyOneReload() {
        RelayBench bench;
        // The mark is used up by the first change of the current track. The second identical
        // message reloads the Event List again, and exactly once.
        bench.relay.SuppressNextReload();
        bench.relay.Handle(MsgTrackChanged, 0, 1);
        QVERIFY(bench.targets[size_t(S::EventList)].received.empty());
        bench.relay.Handle(MsgTrackChanged, 0, 1);
        QCOMPARE(bench.targets[size_t(S::EventList)].received,
                 (std::vector<Received>{{MsgCurrentTrack, 0, 1}}));
    }

    void AnEventEditsMarkHoldsUntilItsEventMessage() {
        RelayBench bench;
        // Unlike SuppressNextReload, this mark is not used up by a track change: two in a row
        // leave the Event List without a reload. Only the events message clears it, and that
        // message itself still reaches the window.
        bench.song->editorsTold = true;
        bench.relay.Handle(MsgTrackChanged, 0, 1);
        bench.relay.Handle(MsgTrackChanged, 0, 1);
        QVERIFY(bench.targets[size_t(S::EventList)].received.empty());
        bench.relay.Handle(MsgEventsChanged, 1, 4);
        QVERIFY(!bench.song->editorsTold);
        bench.relay.Handle(MsgTrackChanged, 0, 1);
        QCOMPARE(bench.targets[size_t(S::EventList)].received,
                 (std::vector<Received>{{MsgEventsChanged, 1, 4}, {MsgCurrentTrack, 0, 1}}));
    }

    void TrackChangesAreIgnoredWhileLoadingOrUpdatingManyTracks() {
        RelayBench bench;
        bench.song->loading = true;
        bench.relay.Handle(MsgTrackChanged, 0, 1);
        // Each condition is lifted before the next is set, so that either one alone has to stop
        // the message.
        bench.song->loading = false;
        bench.relay.SetMultiTrackUpdate(true);
        bench.relay.Handle(MsgTrackChanged, 0, 1);
        QVERIFY(bench.Got().empty());
        // The count shows that the frame's own work is skipped too, not just the relaying to the
        // windows.
        QCOMPARE(bench.transport.inputMaps, 0);
        bench.relay.SetMultiTrackUpdate(false);
        bench.relay.Handle(MsgTrackChanged, 0, 1);
        QCOMPARE(bench.transport.inputMaps, 1);
    }

    void PositionIsNotRelayedToTheEventListWhileItSendsTheCurrentEvent() {
        RelayBench bench;
        // The Event List answers the current event with a position, as it does when it follows.
        struct Echo final : MessageTarget {
            ProgramRelay* relay = nullptr;
            std::vector<uint32_t> got;
            intptr_t Receive(uint32_t message, uintptr_t, intptr_t) override {
                got.push_back(message);
                // This calls Handle again from inside the outer Handle, which is the nesting under
                // test. The inner position must reach the Toolbar but not come back here.
                if (message == MsgCurrentEvent) relay->Handle(MsgPosition, 0, 240);
                return 0;
            }
        } echo;
        echo.relay = &bench.relay;
        bench.relay.SetTarget(S::EventList, &echo);
        bench.relay.Handle(MsgCurrentEvent, 0, 2);
        QCOMPARE(echo.got, std::vector<uint32_t>{MsgCurrentEvent});
        // The state that blocks the Event List has to end with the outer call, or later positions
        // would be lost to it.
        QVERIFY(!bench.relay.Relaying());
        QCOMPARE(bench.targets[size_t(S::Toolbar)].received,
                 (std::vector<Received>{{MsgPosition, 0, 240}}));
    }

    void ANewSongClearsUndoMakesTrackZeroCurrentAndRetitles() {
        RelayBench bench;
        UndoBegin(*bench.song, false);
        // The change is made between UndoBegin and UndoEnd so that there is an undo step to lose.
        LockNotes(*bench.song, 1, true)->data2 = 10;
        UnlockNotes(*bench.song, 1, true);
        UndoEnd(*bench.song);
        QVERIFY(UndoAvailable(*bench.song));
        int titles = 0;
        bench.relay.onNewSong = [&] { ++titles; };

        // With wParam 0 the song merely changed: undo, the current track and the title all stay as
        // they are.
        bench.relay.Handle(MsgSongChanged, 0, 0);
        QVERIFY(UndoAvailable(*bench.song));
        QCOMPARE(bench.song->currentTrack, 1);
        QCOMPARE(titles, 0);

        bench.relay.Handle(MsgSongChanged, 1, 0);
        QVERIFY(!UndoAvailable(*bench.song));
        QCOMPARE(bench.song->currentTrack, 0);
        QCOMPARE(titles, 1);
    }

    void ACurrentTrackPastTheTableBecomesTheEmptySlot() {
        RelayBench bench;
        // Set directly to put the song into a state that no longer fits: with two tracks left, 3
        // lies beyond the first unused slot, and the relay brings it back to 2.
        bench.song->currentTrack = 3;
        ClearTrackSlot(*bench.song, 2, true);
        bench.song->trackCount = 2;
        bench.relay.Handle(MsgSongChanged, 0, 0);
        QCOMPARE(bench.song->currentTrack, 2);
    }
};

QTEST_MAIN(RelayTest)
#include "relay_test.moc"
