#pragma once
// What the Track menu's dialogs share: centred on the screen, a form of fields, OK, Cancel and
// "&Help", spin fields for numbers and time fields that read and show again what is typed.

#include <QDialog>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

class QDialogButtonBox;
class QFormLayout;
class QLineEdit;
class QPushButton;

namespace cx {
struct Song;
}

namespace cx::ui {

class CXSpinButton;

class OpDialog : public QDialog {
    Q_OBJECT

  public:
    OpDialog(const Song& song, const QString& caption, QWidget* parent);

    QPushButton* OkButton() const;
    // "&Help".
    std::function<void()> onHelp;
    // Run when OK is pressed; false keeps the dialog open.
    std::function<bool()> onOk;

  protected:
    // A number field with its spin button.
    CXSpinButton* AddNumber(const QString& label, int minimum, int maximum, int value,
                            uint32_t style = 0);
    // A number field that shows and reads note names while `asKeys` holds.
    CXSpinButton* AddKeyOrNumber(const QString& label, int minimum, int maximum, int value,
                                 std::function<bool()> asKeys);
    // A time (or, for lengths, a duration) in the current time format; read and shown again
    // when it loses the focus.
    QLineEdit* AddTime(const QString& label, uint32_t ticks);
    uint32_t TimeOf(QLineEdit* field) const;
    // Whether a number field's text can be read: a whole number, or a note name where the
    // field takes them.
    bool Readable(CXSpinButton* spin) const;
    // Enables OK while `ready` holds; checked after every edit.
    void OkWhile(std::function<bool()> ready);
    void Recheck();
    void Centre();
    void showEvent(QShowEvent* event) override;

    const Song& song_;
    QFormLayout* form_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    // The button `ready` enables: OK, or a dialog's own default button.
    QPushButton* okTarget_ = nullptr;

  private:
    // The focus goes to the first field once, when the dialog first opens.
    void FocusFirstField();

    std::function<bool()> ready_;
    std::map<const CXSpinButton*, std::function<bool()>> asKeys_;
    bool focusPlaced_ = false;
};

// A key field's text as a key number: a note name as the program shows it or a number; nothing
// for other text.
std::optional<int> ReadKey(const Song& song, const QString& text);

}  // namespace cx::ui
