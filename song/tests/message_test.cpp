// The core's messages as values: kept in order for the caller when nobody listens, handed to
// the listener as they are said, questions answered from the script given in advance.
#include "song/message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cx {
namespace {

class Recorder final : public MessageListener {
  public:
    void Tell(const ReportMessage& message) override { told.push_back(message.Text()); }
    bool Go(const ReportMessage& question) override {
        asked.push_back(question.Text());
        return false;
    }
    std::vector<std::string> told, asked;
};

TEST(SongMessages, KeptInOrderWithTheirAnswersUntilTaken) {
    SongMessages messages;
    messages.answers = {false};
    messages.Say("Track %d is full", {3});
    EXPECT_FALSE(messages.Ask(ReportMessage::Kind::OkCancel, "Search for track %d?", {4}));
    EXPECT_TRUE(messages.Ask(ReportMessage::Kind::YesNo, "Go on?"));  // the script ran out
    messages.defaultGo = false;
    EXPECT_FALSE(messages.Ask(ReportMessage::Kind::YesNo, "Again?"));

    const Report taken = messages.Take();
    EXPECT_EQ(taken.Texts(), (std::vector<std::string>{"Track 3 is full", "Search for track 4?",
                                                       "Go on?", "Again?"}));
    ASSERT_EQ(taken.entries.size(), 4u);
    EXPECT_EQ(taken.entries[1].message.kind(), ReportMessage::Kind::OkCancel);
    EXPECT_EQ(taken.entries[2].message.kind(), ReportMessage::Kind::YesNo);
    EXPECT_EQ((std::vector<bool>{taken.entries[1].answeredGo, taken.entries[2].answeredGo,
                                 taken.entries[3].answeredGo}),
              (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(messages.Kept().Empty());
}

TEST(SongMessages, AListenerHearsEachAtOnceAndNothingIsKept) {
    SongMessages messages;
    Recorder recorder;
    messages.Listen(&recorder);
    messages.Say("one");
    EXPECT_FALSE(messages.Ask(ReportMessage::Kind::YesNo, "two?"));
    Report passed;
    passed.Add("three %s", {"x"});
    messages.Pass(passed);
    EXPECT_EQ(recorder.told, (std::vector<std::string>{"one", "three x"}));
    EXPECT_EQ(recorder.asked, std::vector<std::string>{"two?"});
    EXPECT_TRUE(messages.Kept().Empty());
}

// An operation's report gets every message said while it ran, those of an operation it ran too;
// a listener still hears each at once, and nothing is kept twice.
TEST(CollectedMessages, GoIntoEveryOpenReportInOrder) {
    for (const bool listening : {false, true}) {
        SCOPED_TRACE(listening);
        SongMessages messages;
        Recorder recorder;
        if (listening) messages.Listen(&recorder);
        Report outer, inner;
        {
            const CollectedMessages outerOp(messages, outer);
            messages.Say("before");
            {
                const CollectedMessages innerOp(messages, inner);
                messages.answers = {false};
                EXPECT_FALSE(
                    messages.Ask(ReportMessage::Kind::OkCancel, "inside?"));  // either way: No
            }
            messages.Say("after");
        }
        messages.Say("outside");
        EXPECT_EQ(outer.Texts(), (std::vector<std::string>{"before", "inside?", "after"}));
        EXPECT_EQ(inner.Texts(), std::vector<std::string>{"inside?"});
        ASSERT_EQ(inner.entries.size(), 1u);
        EXPECT_FALSE(inner.entries[0].answeredGo);
        EXPECT_EQ(messages.Texts(),
                  listening ? std::vector<std::string>{} : std::vector<std::string>{"outside"});
        if (listening) {
            EXPECT_EQ(recorder.told, (std::vector<std::string>{"before", "after", "outside"}));
            EXPECT_EQ(recorder.asked, std::vector<std::string>{"inside?"});
        }
    }
}

// The arguments are copied: a message outlives the strings it was said with.
TEST(ReportMessage, KeepsItsArgumentsAndShowsTheReasonOnALineOfItsOwn) {
    Report report;
    {
        std::string path = "/tmp/song.mid";
        ReportMessage error("Could not write %s (%d)", {path, -5});
        error.reason = "No space left on device";
        report.entries.push_back({error, true});
        path.assign(path.size(), '?');
    }
    report.Add(8127);
    report.Add(Message::Verbatim("100% %d as it stands"));
    EXPECT_EQ(report.Texts(), (std::vector<std::string>{
                                  "Could not write /tmp/song.mid (-5)\nNo space left on device",
                                  "Nothing was recorded.", "100% %d as it stands"}));
    EXPECT_EQ(report.entries[1].message.Id(), 8127u);
    EXPECT_EQ(report.entries[0].message.Id(), 0u);
}

}  // namespace
}  // namespace cx
