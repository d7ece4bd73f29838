// The Keyboard window and its `CXmidiKeyB` control: the key under a point as a table, the
// range the number of keys gives, playing with the mouse (presses, glides, held keys) and the
// computer keyboard, what reaches the engine with and without the devices, and the fields.
#include <QLineEdit>
#include <QTest>

#include "config/settings_file.h"
#include "ui/app/program_options.h"
#include "ui/controls/spin_button.h"
#include "ui/frame/frame_window.h"
#include "ui/keyboard/key_geometry.h"
#include "ui/keyboard/keyboard_window.h"
#include "ui/keyboard/midi_keyboard.h"
#include "ui/tests/ui_test_support.h"

using namespace cx;
using namespace cx::ui;
using cx::ui::testing::TestProgram;

namespace {

// Notes what the window sends, as "port status note velocity" strings.
class FakeOutput final : public KeyboardOutput {
  public:
    FakeOutput(std::vector<QString>* sent, bool* claimed) : sent_(sent), claimed_(claimed) {}
    int OutputPorts() override { return 4; }
    bool ClaimDevices() override { return *claimed_; }
    bool DevicesClaimed() override { return *claimed_; }
    void SetImmediatePort(int port) override { port_ = port; }
    void SendNow(uint8_t status, uint8_t data1, uint8_t data2) override {
        sent_->push_back(QString::asprintf("%d %02X %d %d", port_, status, data1, data2));
    }

  private:
    std::vector<QString>* sent_;
    bool* claimed_;
    int port_ = 0;
};

// Types a value over one of the window's fields, a key at a time, and presses Enter, as the
// user does.
void Type(CXKeyboard& window, int id, int value) {
    QLineEdit* field = window.Field(id);
    field->selectAll();
    QTest::keyClicks(field, QString::number(value));
    QTest::keyClick(field, Qt::Key_Return);
}

}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

  private slots:
    void keyUnderAPoint_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("key");
        // White keys of 10 pixels (C3 to B4: 14 of them), 90 high; the black keys fill the top
        // 60.
        QTest::newRow("C low") << 48 << 24 << 143 << 5 << 80 << 48;
        QTest::newRow("C top left: no black to the left of C") << 48 << 24 << 143 << 2 << 10 << 48;
        QTest::newRow("C top right: C#") << 48 << 24 << 143 << 8 << 10 << 49;
        QTest::newRow("D top left: C#") << 48 << 24 << 143 << 12 << 10 << 49;
        QTest::newRow("D top middle") << 48 << 24 << 143 << 15 << 10 << 50;
        QTest::newRow("D top right: D#") << 48 << 24 << 143 << 18 << 59 << 51;
        QTest::newRow("D just below the black keys") << 48 << 24 << 143 << 18 << 60 << 50;
        QTest::newRow("E top right: no black between E and F") << 48 << 24 << 143 << 28 << 10 << 52;
        QTest::newRow("F top left: none either") << 48 << 24 << 143 << 31 << 10 << 53;
        QTest::newRow("B4 top right") << 48 << 24 << 143 << 139 << 10 << 71;
        QTest::newRow("right of the keys") << 48 << 24 << 143 << 140 << 10 << kNoKey;
        QTest::newRow("below the keys") << 48 << 24 << 143 << 5 << 90 << kNoKey;
        QTest::newRow("left of the keys") << 48 << 24 << 143 << -1 << 5 << kNoKey;
        // A first key on a black key moves down; the key left of the first is the first.
        QTest::newRow("first on C#: starts at C") << 49 << 23 << 143 << 5 << 80 << 48;
        QTest::newRow("D first, top left") << 50 << 22 << 143 << 1 << 10 << 50;
        // The black key right of the last white key is not there.
        QTest::newRow("C5 last, top right") << 48 << 13 << 83 << 79 << 10 << 60;
    }

    void keyUnderAPoint() {
        QFETCH(int, first);
        QFETCH(int, count);
        QFETCH(int, width);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, key);
        const KeyLayout k = KeyLayout::Make(first, count, width, 90);
        QCOMPARE(k.KeyAt(x, y), key);
    }

    void rangeFromTheNumberOfKeys() {
        struct Case {
            int keys, first, whites;
        } cases[] = {{76, 26, 45}, {25, 50, 15}, {128, 0, 75}, {24, 52, 14}};
        for (const Case& c : cases) {
            const KeyLayout k = KeyLayout::Make((128 - c.keys) / 2, c.keys, 750, 50);
            QCOMPARE(k.firstKey, c.first);
            QCOMPARE(k.WhiteCount(), c.whites);
            QCOMPARE(k.drawnWidth, 750 / c.whites * c.whites);
        }
    }

    void controlMessages() {
        CXmidiKeyB keys;
        keys.resize(140, 90);
        QCOMPARE(keys.Send(KeyGetVelocity), intptr_t{100 | 0x90 << 16});
        QCOMPARE(keys.Send(KeySetVelocity, 0, 64 | 0x93 << 16), intptr_t{100 | 0x90 << 16});
        QCOMPARE(keys.Status(), uint8_t{0x93});
        keys.Send(KeySetRange, 0, 24 | 49 << 16);
        QCOMPARE(keys.Send(KeyGetRange), intptr_t{24 | 48 << 16});
        QCOMPARE(keys.Send(KeySetRange, 0, 12 | 60 << 16) >> 16, intptr_t{48});
        keys.Send(KeySetWhite, 0, 0xEEDDCC);
        QCOMPARE(keys.Send(KeyGetWhite), intptr_t{0xEEDDCC});
    }

    void playingTheKeys() {
        TestProgram program;
        QVERIFY(program.Start());
        auto* window = dynamic_cast<CXKeyboard*>(program.Frame().Child(EditorWindow::Keyboard));
        QVERIFY(window);
        std::vector<QString> sent;
        bool claimed = true;
        window->SetOutput(std::make_unique<FakeOutput>(&sent, &claimed));
        window->showNormal();
        window->resize(700, 200);
        CXmidiKeyB* keys = window->Keys();
        keys->SetRange(48, 24);
        keys->resize(140, 90);
        keys->SetVelocityAndStatus(100, 0x90);
        window->Activated();

        // Left press on D, glide to E, release: each key left is released.
        QTest::mousePress(keys, Qt::LeftButton, {}, QPoint(15, 80));
        QMouseEvent move(QEvent::MouseMove, QPointF(25, 80), QPointF(25, 80), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(keys, &move);
        QVERIFY(keys->IsDown(52));
        QVERIFY(!keys->IsDown(50));
        QTest::mouseRelease(keys, Qt::LeftButton, {}, QPoint(25, 80));
        QCOMPARE(sent,
                 (std::vector<QString>{"0 90 50 100", "0 90 50 0", "0 90 52 100", "0 90 52 0"}));
        // The right button holds a key on until it is clicked again.
        sent.clear();
        QTest::mousePress(keys, Qt::RightButton, {}, QPoint(8, 10));
        QTest::mouseRelease(keys, Qt::RightButton, {}, QPoint(8, 10));
        QVERIFY(keys->IsDown(49));
        QTest::mouseClick(keys, Qt::RightButton, {}, QPoint(8, 10));
        QVERIFY(!keys->IsDown(49));
        QCOMPARE(sent, (std::vector<QString>{"0 90 49 100", "0 90 49 0"}));

        // A held key goes when the channel changes, and the next notes use the new channel.
        sent.clear();
        QTest::mouseClick(keys, Qt::RightButton, {}, QPoint(5, 80));
        Type(*window, kKbChannel, 3);
        QVERIFY(!keys->IsDown(48));
        QCOMPARE(window->Channel(), 3);
        QTest::keyPress(keys, Qt::Key_Z);
        QTest::keyRelease(keys, Qt::Key_Z);
        QCOMPARE(sent,
                 (std::vector<QString>{"0 90 48 100", "0 90 48 0", "0 92 60 100", "0 92 60 0"}));

        // Another port: the immediate send goes there.
        sent.clear();
        Type(*window, kKbPort, 2);
        QTest::mouseClick(keys, Qt::LeftButton, {}, QPoint(5, 80));
        QCOMPARE(sent, (std::vector<QString>{"1 92 48 100", "1 92 48 0"}));

        // Without the devices the keys move and nothing is sent.
        sent.clear();
        claimed = false;
        QTest::mouseClick(keys, Qt::RightButton, {}, QPoint(5, 80));
        QVERIFY(keys->IsDown(48));
        QVERIFY(sent.empty());
    }

    void fieldsKeepTheirSettings() {
        TestProgram program;
        QVERIFY(program.Start());
        auto* window = dynamic_cast<CXKeyboard*>(program.Frame().Child(EditorWindow::Keyboard));
        QVERIFY(window);
        QCOMPARE(window->Spin(kKbVelocity)->Value(), 64);
        QCOMPARE(window->Spin(kKbKeys)->Value(), 76);
        QCOMPARE(window->Keys()->Layout().firstKey, 26);
        SettingsDirty() = false;
        Type(*window, kKbKeys, 25);
        QCOMPARE(window->Keys()->Layout().firstKey, 50);
        QCOMPARE(ProgramOptions().numKeys, uint16_t{25});
        Type(*window, kKbVelocity, 90);
        QCOMPARE(window->Keys()->Velocity(), uint8_t{90});
        QCOMPARE(ProgramOptions().velocKey, uint16_t{90});
        QVERIFY(SettingsDirty());
        // The port follows the engine's number of output ports.
        std::vector<QString> sent;
        bool claimed = true;
        Type(*window, kKbPort, 9);
        QCOMPARE(window->Port(), 9);
        window->SetOutput(std::make_unique<FakeOutput>(&sent, &claimed));
        QCOMPARE(window->Port(), 4);
        QCOMPARE(window->Spin(kKbPort)->Maximum(), 4);
    }

    void theNumberOfKeysIsTypedAsItReads() {
        TestProgram program;
        QVERIFY(program.Start());
        auto* window = dynamic_cast<CXKeyboard*>(program.Frame().Child(EditorWindow::Keyboard));
        QVERIFY(window);
        QLineEdit* field = window->Field(kKbKeys);
        CXSpinButton* spin = window->Spin(kKbKeys);
        struct Step {
            const char* key;
            const char* reads;
            bool invalid;
            int firstKey;  // what the keyboard shows meanwhile
        };
        // Over the selected "76": a value on its way to one in range is marked, never
        // rewritten, and the keyboard keeps what it showed until the value is one it can show.
        const Step steps[] = {
            {"4", "4", true, 26},   {"0", "40", false, 43}, {"\b", "4", true, 43},
            {"8", "48", false, 40}, {"\b", "4", true, 40},  {"\b", "", true, 40},
            {"1", "1", true, 40},   {"2", "12", true, 40},  {"8", "128", false, 0},
        };
        field->selectAll();
        for (const Step& step : steps) {
            if (step.key[0] == '\b')
                QTest::keyClick(field, Qt::Key_Backspace);
            else
                QTest::keyClicks(field, QString::fromLatin1(step.key));
            QCOMPARE(field->text(), QString::fromLatin1(step.reads));
            QCOMPARE(spin->IsInvalid(), step.invalid);
            QCOMPARE(window->Keys()->Layout().firstKey, step.firstKey);
        }
        QCOMPARE(ProgramOptions().numKeys, uint16_t{128});
        // Left with a value out of range, the field keeps it, marked, and the keys stay.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("20"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->text(), QStringLiteral("20"));
        QVERIFY(spin->IsInvalid());
        QCOMPARE(ProgramOptions().numKeys, uint16_t{128});
        QCOMPARE(window->Keys()->Layout().firstKey, 0);
    }
};

QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
