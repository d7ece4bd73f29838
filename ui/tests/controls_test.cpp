// The custom controls: the spin button's stepping, repeat, range, blank, invalid and custom-text
// rules, and the meter's and status control's small contracts.
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "ui/controls/meter.h"
#include "ui/controls/shared_fonts.h"
#include "ui/controls/spin_button.h"
#include "ui/controls/status_control.h"

using namespace cx::ui;

namespace {

// Fires only when the test says so, and remembers the period it was started with.
class ManualTimer final : public SpinRepeatTimer {
  public:
    // Borrows the int behind period: Start and Stop write to it, so a test can read from outside
    // whether a repeat is running and at which interval.
    explicit ManualTimer(int* period) : period_(period) {}
    void Start(int milliseconds) override { *period_ = milliseconds; }
    // Zero stands for a stopped timer. FireRepeat relies on this to refuse to fire a repeat that
    // the control has already ended.
    void Stop() override { *period_ = 0; }

  private:
    int* period_;
};

// A spin button with a buddy field, side by side in a window.
struct SpinField {
    // Builds the state most tests start from: range 0 to 9 unless given, value 5, and the buddy
    // field showing "5". The buddy is set before the range and the value so that the field already
    // shows the value when a test begins.
    explicit SpinField(uint32_t style, int minimum = 0, int maximum = 9) {
        window.resize(200, 60);
        edit = new QLineEdit(&window);
        edit->setGeometry(10, 10, 60, 24);
        spin = new CXSpinButton(7, style, &window);
        spin->setGeometry(70, 10, 20, 24);
        auto manual = std::make_unique<ManualTimer>(&period);
        // The raw pointer has to be taken before the move, because the unique_ptr is empty once
        // the spin button has taken the timer over.
        timer = manual.get();
        spin->SetRepeatTimer(std::move(manual));
        spin->SetBuddy(edit);
        spin->SetRange(minimum, maximum);
        spin->SetValue(5);
        window.show();
    }
    // The half that raises the value: the top one of a reversed vertical spin.
    QPoint Up() const { return QPoint(spin->width() / 2, 3); }
    // The mirror of Up: row height - 4 is as far from the last row, height - 1, as row 3 is from
    // row 0. It lowers the value only in a vertical, reversed style.
    QPoint Down() const { return QPoint(spin->width() / 2, spin->height() - 4); }

    QWidget window;
    QLineEdit* edit = nullptr;
    CXSpinButton* spin = nullptr;
    ManualTimer* timer = nullptr;  // owned by the spin
    // Written by ManualTimer: the interval of the running repeat in milliseconds, or 0 when none
    // runs.
    int period = 0;
};

// One period of the repeat timer, as the control's own timer would fire it.
void FireRepeat(SpinField& field) {
    // QVERIFY returns from this helper only. If no repeat is running the test is marked as failed,
    // but its body goes on after the call.
    QVERIFY(field.period != 0);
    field.timer->fired();
}

}  // namespace

// Each private slot is one test that QTest calls by name. A slot ending in _data fills the table
// for the slot of the same name without that ending, which then runs once per row.
class ControlsTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs once before the tests, so the shared fonts exist before a control is built. If it
    // fails, QTest runs none of the tests.
    void initTestCase() { QVERIFY(CreateSharedFonts()); }

    // A step from text that gives no usable number starts at the limit it heads for: "abc" goes to
    // 9 with up and to 0 with down. Readable text steps normally, so "4" goes to "5". In the
    // validated style 42 lies outside 0 to 9 and is treated like unreadable text, so down gives 0.
    void StepFromUnreadableTextStartsAtALimit_data() {
        QTest::addColumn<uint32_t>("style");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("expected");
        QTest::newRow("letters, up") << uint32_t{kSpinNumeric} << "abc" << true << "9";
        QTest::newRow("letters, down") << uint32_t{kSpinNumeric} << "abc" << false << "0";
        QTest::newRow("blank, up") << uint32_t{kSpinMayBeBlank} << "" << true << "9";
        QTest::newRow("number, up") << uint32_t{kSpinNumeric} << "4" << true << "5";
        QTest::newRow("out of range, validated")
            << uint32_t{kSpinValidated} << "42" << false << "0";
    }
    void StepFromUnreadableTextStartsAtALimit() {
        QFETCH(uint32_t, style);
        QFETCH(QString, text);
        QFETCH(bool, up);
        QFETCH(QString, expected);
        SpinField field(style);
        field.edit->setText(text);
        // Puts the spin button itself into the blank state, so that the step starts from a blank
        // value and not merely from an empty field.
        if (text.isEmpty()) field.spin->MakeBlank();
        // The spy is made after the text is set, so that notifications from the preparation don't
        // count towards the two expected below.
        QSignalSpy notes(field.spin, &CXSpinButton::Notify);
        QTest::mousePress(field.spin, Qt::LeftButton, {}, up ? field.Up() : field.Down());
        QTest::mouseRelease(field.spin, Qt::LeftButton, {}, up ? field.Up() : field.Down());
        QCOMPARE(field.edit->text(), expected);
        // A step leaves the whole new text selected, so that typing next would replace it.
        QCOMPARE(field.edit->selectedText(), expected);
        QVERIFY(!field.spin->IsBlank());
        QVERIFY(!field.spin->IsInvalid());
        QCOMPARE(notes.count(), 2);  // value changed, then released
        // Argument 1 of Notify is the notification code; argument 0 comes before it and is not
        // checked here.
        QCOMPARE(notes.at(0).at(1).toInt(), int{SpinValueChanged});
        QCOMPARE(notes.at(1).at(1).toInt(), int{SpinReleased});
    }

    // Range 0 to 4 starting at 1: the press gives 2 at once, two repeats give 3 and 4, and the
    // third finds the limit and stops the timer. The intervals are read from field.period, so no
    // real time passes.
    void HoldingRepeatsAfterFourHundredThenEveryFiftyAndStopsAtTheLimit() {
        SpinField field(kSpinNumeric, 0, 4);
        field.spin->SetValue(1);
        QTest::mousePress(field.spin, Qt::LeftButton, {}, field.Up());
        QCOMPARE(field.edit->text(), QString("2"));  // one step at once
        QCOMPARE(field.period, CXSpinButton::kFirstRepeatMs);
        FireRepeat(field);
        QCOMPARE(field.edit->text(), QString("3"));
        // The first repeat restarts the timer with the shorter interval; until then the longer
        // first delay applies.
        QCOMPARE(field.period, CXSpinButton::kRepeatMs);
        FireRepeat(field);
        QCOMPARE(field.edit->text(), QString("4"));
        FireRepeat(field);  // at the limit, quietly: the repeat ends
        QCOMPARE(field.edit->text(), QString("4"));
        QCOMPARE(field.period, 0);
        QTest::mouseRelease(field.spin, Qt::LeftButton, {}, field.Up());
    }

    // Leaving the pressed half does not stop the timer. FireRepeat would fail on a period of 0, so
    // both firings really happen, yet the value stays at 2 until the pointer is back on the upper
    // half.
    void MovingOffThePressedHalfPausesTheRepeat() {
        SpinField field(kSpinNumeric);
        field.spin->SetValue(1);
        QTest::mousePress(field.spin, Qt::LeftButton, {}, field.Up());
        QTest::mouseMove(field.spin, field.Down());
        FireRepeat(field);
        FireRepeat(field);
        QCOMPARE(field.edit->text(), QString("2"));
        QTest::mouseMove(field.spin, field.Up());
        FireRepeat(field);
        QCOMPARE(field.edit->text(), QString("3"));
        QTest::mouseRelease(field.spin, Qt::LeftButton, {}, field.Up());
        // Only the release stops this repeat, since the value 3 is well short of the limit 9.
        QCOMPARE(field.period, 0);
    }

    // Without reversal the first half, top or left, lowers the value and the second raises it. The
    // reversed vertical style swaps this, so its top half raises.
    void ArrowHalvesFollowOrientationAndReversal_data() {
        QTest::addColumn<uint32_t>("style");
        QTest::addColumn<bool>("firstHalf");
        QTest::addColumn<int>("step");
        QTest::newRow("vertical reversed, top") << uint32_t{0x0011} << true << 1;
        QTest::newRow("vertical reversed, bottom") << uint32_t{0x0011} << false << -1;
        QTest::newRow("vertical, top") << uint32_t{0x0001} << true << -1;
        QTest::newRow("horizontal, left") << uint32_t{0x0000} << true << -1;
        QTest::newRow("horizontal, right") << uint32_t{0x0000} << false << 1;
    }
    void ArrowHalvesFollowOrientationAndReversal() {
        QFETCH(uint32_t, style);
        QFETCH(bool, firstHalf);
        QFETCH(int, step);
        QWidget window;
        auto* spin = new CXSpinButton(3, style, &window);
        spin->setGeometry(0, 0, 40, 40);
        // The control needs a timer that never fires on its own, or a slow click could add a
        // second step. The period itself is not checked here.
        spin->SetRepeatTimer(std::make_unique<ManualTimer>(&period_));
        spin->SetRange(0, 10);
        spin->SetValue(5);
        window.show();
        QSignalSpy scrolls(spin, &CXSpinButton::Scrolled);
        const bool vertical = style & kSpinVertical;
        // The control is 40 by 40, so (5, 5) lies in the first half in both orientations, while
        // the second half is reached at (5, 35) when vertical and at (35, 5) when horizontal.
        const QPoint at = firstHalf ? QPoint(5, 5) : (vertical ? QPoint(5, 35) : QPoint(35, 5));
        QTest::mouseClick(spin, Qt::LeftButton, {}, at);
        QCOMPARE(spin->Value(), 5 + step);
        QCOMPARE(scrolls.count(), 1);
        // The scroll code names the half that was pressed, not the direction. The top of a
        // reversed spin sends SpinScrollFirst although the value rises from 5 to 6.
        QCOMPARE(scrolls.at(0).at(1).toInt(),
                 firstHalf ? int{SpinScrollFirst} : int{SpinScrollSecond});
        QCOMPARE(scrolls.at(0).at(2).toInt(), 5 + step);
    }

    // Both spins already stand at their maximum of 3 and are clicked on the raising half. Their
    // styles differ in one bit, 0x4: with it the useless step is silent, without it a scroll is
    // still sent although the value stays 3.
    void WithoutBuddyQuietLimitsSendNothingAtTheEnd() {
        QWidget window;
        auto* quiet = new CXSpinButton(1, 0x0015, &window);  // vertical, reversed, quiet
        auto* loud = new CXSpinButton(2, 0x0011, &window);
        for (CXSpinButton* spin : {quiet, loud}) {
            spin->resize(20, 40);
            spin->SetRepeatTimer(std::make_unique<ManualTimer>(&period_));
            spin->SetRange(0, 3);
            spin->SetValue(3);
        }
        window.show();
        QSignalSpy quietScrolls(quiet, &CXSpinButton::Scrolled);
        QSignalSpy loudScrolls(loud, &CXSpinButton::Scrolled);
        QTest::mouseClick(quiet, Qt::LeftButton, {}, QPoint(10, 3));
        QTest::mouseClick(loud, Qt::LeftButton, {}, QPoint(10, 3));
        QCOMPARE(quietScrolls.count(), 0);
        QCOMPARE(loudScrolls.count(), 1);
        QCOMPARE(loud->Value(), 3);
    }

    void RangeChangeMovesAnOutsideValueToTheMiddleUnlessValidated() {
        SpinField plain(kSpinNumeric, 0, 100);
        plain.spin->SetValue(90);
        QSignalSpy plainNotes(plain.spin, &CXSpinButton::Notify);
        // The message packs the maximum into the upper 16 bits and the minimum into the lower 16,
        // and returns the old range in the same form: 0 to 100 comes back as 100 << 16.
        const intptr_t old = plain.spin->Send(SpinSetRange, 0, (20 << 16) | 10);
        QCOMPARE(old, intptr_t{100 << 16});
        // 90 lies outside 10 to 20, so the value goes to the middle, (10 + 20) / 2 = 15, and not
        // to the nearer limit 20.
        QCOMPARE(plain.spin->Value(), 15);
        QCOMPARE(plain.edit->text(), QString("15"));
        QCOMPARE(plainNotes.last().at(1).toInt(), int{SpinRangeChanged});
        QCOMPARE(plain.spin->Send(SpinGetRange), intptr_t{(20 << 16) | 10});
        // A minimum above the maximum is answered with -1 instead of an old range.
        QCOMPARE(plain.spin->SetRange(5, 4), intptr_t{-1});

        SpinField validated(kSpinValidated, 0, 100);
        validated.spin->SetValue(90);
        QSignalSpy notes(validated.spin, &CXSpinButton::Notify);
        validated.spin->SetRange(10, 20);
        QVERIFY(validated.spin->IsInvalid());
        // The order matters to a listener: the value is reported invalid first, and the range
        // change follows.
        QCOMPARE(notes.at(0).at(1).toInt(), int{SpinValueInvalid});
        QCOMPARE(notes.at(1).at(1).toInt(), int{SpinRangeChanged});
    }

    void SetValueClampsOrMarksInvalid() {
        SpinField plain(kSpinNumeric, 0, 9);
        QCOMPARE(plain.spin->Send(SpinSetValue, 3), intptr_t{5});  // the old value
        // This returns 3, the value set by the line before, while the 30 itself is cut to the
        // maximum 9.
        QCOMPARE(plain.spin->Send(SpinSetValue, 30), intptr_t{3});
        QCOMPARE(plain.spin->Value(), 9);
        SpinField validated(kSpinValidated, 0, 9);
        // In the validated style a value outside the range is not clamped: the call returns -1 and
        // the spin is marked invalid until a value inside the range is set.
        QCOMPARE(validated.spin->SetValue(30), -1);
        QVERIFY(validated.spin->IsInvalid());
        QCOMPARE(validated.spin->Send(SpinIsInvalid), intptr_t{1});
        validated.spin->SetValue(4);
        QVERIFY(!validated.spin->IsInvalid());
    }

    void TypingIsParsedAndNormalisedWhenTheFieldIsLeft() {
        SpinField field(kSpinNumeric, 0, 50);
        // Declared after field, so it is destroyed first and takes itself out of the window before
        // the window deletes its children.
        QLineEdit other(&field.window);
        other.setGeometry(100, 10, 40, 24);
        other.show();
        QSignalSpy notes(field.spin, &CXSpinButton::Notify);
        field.edit->setFocus();
        field.edit->clear();
        QTest::keyClicks(field.edit, "75");
        // 75 is above the maximum, so the value is held at 50.
        QCOMPARE(field.spin->Value(), 50);
        QCOMPARE(notes.last().at(1).toInt(), int{SpinValueChanged});
        field.edit->setText(" 07");
        // The leading space and zero are ignored in parsing, and the field is rewritten in the
        // plain form "7".
        QCOMPARE(field.spin->Value(), 7);
        QCOMPARE(field.edit->text(), QString("7"));
    }

    void TypedOutOfRangeIsInvalidInTheValidateStyle() {
        SpinField field(kSpinValidated, 0, 9);
        QSignalSpy notes(field.spin, &CXSpinButton::Notify);
        field.edit->clear();
        QTest::keyClicks(field.edit, "12");
        // The same kind of input that a plain spin clamps is kept as an error here: 12 is above 9,
        // so the spin becomes invalid and says so.
        QVERIFY(field.spin->IsInvalid());
        QCOMPARE(notes.last().at(1).toInt(), int{SpinValueInvalid});
    }

    void EmptyingTheFieldMakesTheValueBlankOnlyWhereAllowed() {
        SpinField blankable(kSpinMayBeBlank);
        QSignalSpy notes(blankable.spin, &CXSpinButton::Notify);
        blankable.edit->selectAll();
        QTest::keyClick(blankable.edit, Qt::Key_Delete);
        QVERIFY(blankable.spin->IsBlank());
        QCOMPARE(notes.last().at(1).toInt(), int{SpinValueChanged});
        QCOMPARE(blankable.spin->Send(SpinIsBlank), intptr_t{1});

        SpinField plain(kSpinNumeric);
        // Without the blank style MakeBlank returns false and changes nothing, so the field still
        // shows 5.
        QVERIFY(!plain.spin->MakeBlank());
        QVERIFY(!plain.spin->IsBlank());
        QCOMPARE(plain.edit->text(), QString("5"));
    }

    void CustomTextAsksTheOwnerToParseAndWrite() {
        SpinField field(kSpinNoteNames, 0, 127);
        static const QStringList kNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                           "F#", "G",  "G#", "A",  "A#", "B"};
        // Twelve names to an octave, with octave 0 at key 0: key 59 is 59 % 12 = 11 and 59 / 12 =
        // 4, so "B4", and key 60 is "C5".
        auto name = [](int key) { return kNames[key % 12] + QString::number(key / 12); };
        // The owner's side of custom text. On SpinParseText it looks for the key whose name
        // matches the field and sends it back with SpinParseReply; on SpinWriteText it writes the
        // name of the current value. Text that matches no key gets no reply.
        QObject::connect(field.spin, &CXSpinButton::Notify, [&](int, int code) {
            if (code == SpinParseText) {
                const QString text = field.edit->text();
                for (int key = 0; key < 128; ++key)
                    if (name(key) == text) field.spin->Send(SpinParseReply, 1, key);
            } else if (code == SpinWriteText) {
                field.edit->setText(name(field.spin->Value()));
            }
        });
        field.edit->setText("B4");
        QTest::mouseClick(field.spin, Qt::LeftButton, {}, field.Up());
        QCOMPARE(field.edit->text(), QString("C5"));
        // The direction of the last step can be asked for afterwards; 1 means up.
        QCOMPARE(field.spin->Send(SpinLastStep), intptr_t{1});
    }

    void DisablingTheSpinDisablesItsBuddy() {
        SpinField field(kSpinNumeric);
        field.spin->setEnabled(false);
        QVERIFY(!field.edit->isEnabled());
        // A disabled spin must ignore the mouse, so the text stays at 5.
        QTest::mouseClick(field.spin, Qt::LeftButton, {}, field.Up());
        QCOMPARE(field.edit->text(), QString("5"));
        field.spin->setEnabled(true);
        QVERIFY(field.edit->isEnabled());
    }

    void AttachedSpinOverlapsItsBuddyByOnePixel() {
        QWidget window;
        auto* edit = new QLineEdit(&window);
        edit->setGeometry(10, 10, 60, 24);
        auto* spin = new CXSpinButton(1, kSpinNumeric, &window);
        spin->setGeometry(70, 10, 20, 24);
        spin->SetBuddy(edit);
        // The field covers x from 10 to 69, so a spin placed at 70 would only touch it; attaching
        // moves it left to 69.
        QCOMPARE(spin->x(), 69);
    }

    // A range of 0 must give 0% and not divide by zero, and 25 of 10 is held at 100%. The large
    // row goes beyond signed 32-bit numbers, and 3000000000 times 100 would not fit in 32 bits
    // either.
    void MeterShowsTheClampedPercentage_data() {
        QTest::addColumn<uint>("range");
        QTest::addColumn<uint>("position");
        QTest::addColumn<QString>("text");
        QTest::newRow("defaults") << 100u << 50u << "50%";
        QTest::newRow("range 0") << 0u << 7u << "0%";
        QTest::newRow("past the end") << 10u << 25u << "100%";
        QTest::newRow("large") << 4000000000u << 3000000000u << "75%";
    }
    void MeterShowsTheClampedPercentage() {
        QFETCH(uint, range);
        QFETCH(uint, position);
        QFETCH(QString, text);
        CXMeter meter(9003, kMeterSunkenFrame);
        meter.Send(MeterSetRange, range);
        meter.Send(MeterSetPosition, position);
        QCOMPARE(meter.PercentText(), text);
        QCOMPARE(meter.Send(MeterGetRange), static_cast<intptr_t>(range));
        // Only the percentage is clamped. The position comes back as it was set, so 25 in a range
        // of 10 still reads 25.
        QCOMPARE(meter.Send(MeterGetPosition), static_cast<intptr_t>(position));
    }

    void StatusControlReportsClicksAndKeepsItsText() {
        CXStatusControl box(9001, kStatusCentred, "4/4");
        box.resize(100, box.PreferredHeight());
        const QFontMetrics metrics(box.font());
        QCOMPARE(box.PreferredHeight(), metrics.height() + metrics.leading() + 10);
        box.show();
        QSignalSpy notes(&box, &CXStatusControl::Notify);
        QTest::mouseClick(&box, Qt::LeftButton);
        QTest::mouseDClick(&box, Qt::LeftButton);
        // Only the first and last notifications are checked, because a double click may send
        // others between them.
        QCOMPARE(notes.first().at(1).toInt(), int{StatusClicked});
        QCOMPARE(notes.last().at(1).toInt(), int{StatusDoubleClicked});
        box.SetText(QString(600, QLatin1Char('x')));
        // 600 characters are more than the control keeps, so the text is cut to kMaxText.
        QCOMPARE(box.Text().size(), qsizetype{CXStatusControl::kMaxText});
    }

  private:
    // A place for ManualTimer to write to in the tests that build their spin buttons without
    // SpinField; they never read it.
    int period_ = 0;
};

// Supplies a main that creates the application object before a widget is built. The .moc include
// after it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(ControlsTest)
#include "controls_test.moc"
