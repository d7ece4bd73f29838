// The desktop program's own message boxes: each shows its text through the current host, and the
// questions answer as their buttons say.
#include <QTest>

#include "song/testing/test_host.h"
#include "ui/frame/message_box.h"

using namespace cx;

class MessageBoxTest : public QObject {
    Q_OBJECT
  private slots:
    void ShowTextsAndAnswerAsTheirButtonsSay() {
        TestHost host;
        ShowInfo("Track %d", {3});
        ShowInfo(8001, {"song.mid"});
        ShowInfo(9999);
        ShowInfo(Message::Verbatim("100% as it stands %d"));
        // 9999 has no entry in the string table, so the error text takes its place. Verbatim()
        // skips the formatting, which keeps its percent signs.
        QCOMPARE(host.Texts(), (std::vector<std::string>{
                                   "Track 3", "Cannot find the file song.mid to load.",
                                   "Error loading from String Table!", "100% as it stands %d"}));
        host.Answer(BoxAnswer::Cancel);
        QVERIFY(AskOkCancel("Continue?"));
        QVERIFY(!AskOkCancel("Continue?"));
        host.Answer(BoxAnswer::No);
        QVERIFY(AskYesNo("Save?"));
        QVERIFY(!AskYesNo("Save?"));
        // Four information boxes come first, at 0 to 3, then two OK/Cancel questions at 4 and 5
        // and two Yes/No questions at 6 and 7.
        QCOMPARE(host.boxes.size(), size_t{8});
        QVERIFY(host.boxes[4].kind == BoxKind::OkCancel);
        QVERIFY(host.boxes[6].kind == BoxKind::YesNo);
    }
};

// The host records the boxes and no window opens, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(MessageBoxTest)
#include "message_box_test.moc"
