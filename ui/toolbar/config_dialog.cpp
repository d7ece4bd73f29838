#include "ui/toolbar/config_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "transport/engine_binding.h"
#include "ui/controls/shared_fonts.h"

namespace cx::ui {

namespace {

QString LineText(const EngineApi& engine, TbWindow dialog, uint16_t control, uint16_t line) {
    char text[128] = {};
    engine.DialogLine(dialog, control, line, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

// A control by its identifier, when it is of the kind asked for.
template <class Kind>
Kind* ControlAs(const std::map<uint16_t, QWidget*>& controls, uint16_t id) {
    // An unknown identifier and a control of another kind both give null.
    const auto found = controls.find(id);
    return found == controls.end() ? nullptr : qobject_cast<Kind*>(found->second);
}

}  // namespace

EngineConfigDialog::EngineConfigDialog(const EngineApi& engine, TbWindow dialog, QWidget* parent)
    : QDialog(parent), engine_(engine), dialog_(dialog) {
    setObjectName(QStringLiteral("MIDICONFIGURE"));
    setModal(true);
    Build();
    // The signal covers the whole application, so FocusMoved has to pick out this dialog's
    // controls. With this as the context, the connection ends with the dialog.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { FocusMoved(now); });
}

EngineConfigDialog::~EngineConfigDialog() {
    // The controls destroyed after this body still move the focus; the dialog that would hear
    // of it is no longer whole.
    disconnect(qApp, nullptr, this, nullptr);
}

// The template's controls at their places: a layout unit is a quarter of the font's average
// letter width across and an eighth of its height down.
void EngineConfigDialog::Build() {
    const TbDialogTemplate* layout = engine_.ConfigDialogTemplate();
    if (!layout) return;
    setWindowTitle(QString::fromLatin1(layout->caption ? layout->caption : ""));
    const int unitX = AverageLetterWidth(font());
    const int unitY = QFontMetrics(font()).height();
    const auto px = [&](int x, int y) { return QPoint(x * unitX / 4, y * unitY / 8); };
    setFixedSize(
        QSize(px(layout->width, layout->height).x(), px(layout->width, layout->height).y()));

    QLabel* waitingLabel = nullptr;
    for (uint16_t i = 0; i < layout->itemCount; ++i) {
        const TbDialogItem& item = layout->items[i];
        const QString text = QString::fromLatin1(item.text ? item.text : "");
        const QRect rect(px(item.x, item.y),
                         QSize(px(item.width, item.height).x(), px(item.width, item.height).y()));
        QWidget* control = nullptr;
        switch (item.kind) {
            case TbDlgLabel: {
                auto* label = new QLabel(text, this);
                label->setGeometry(rect);
                waitingLabel = label;  // its mnemonic goes to the control after it
                continue;
            }
            case TbDlgList: {
                auto* list = new QListWidget(this);
                // A click selects or deselects one line; the engine keeps the lines sorted.
                list->setSelectionMode(QAbstractItemView::MultiSelection);
                connect(list, &QListWidget::itemSelectionChanged, this,
                        [this, id = item.id] { ListSelectionChanged(id); });
                connect(list, &QListWidget::itemDoubleClicked, this,
                        [this, id = item.id, list](QListWidgetItem* line) {
                            ListDoubleClicked(id, list->row(line));
                        });
                control = list;
                list->setGeometry(rect);
                break;
            }
            case TbDlgDropDown: {
                auto* box = new QComboBox(this);
                connect(box, &QComboBox::activated, this, [this, id = item.id](int line) {
                    if (!rereading_) Tell(TbDlgSelect, id, line);
                });
                control = box;
                // The template's height is that of the open list; the closed box has its own.
                box->setGeometry(
                    QRect(rect.topLeft(), QSize(rect.width(), box->sizeHint().height())));
                break;
            }
            case TbDlgButton:
            case TbDlgDefaultButton: {
                auto* button = new QPushButton(text, this);
                button->setDefault(item.kind == TbDlgDefaultButton);
                connect(button, &QPushButton::clicked, this, [this, id = item.id] { Clicked(id); });
                control = button;
                button->setGeometry(rect);
                break;
            }
            default:
                continue;
        }
        control->setObjectName(QStringLiteral("control%1").arg(item.id));
        controls_[item.id] = control;
        if (waitingLabel) waitingLabel->setBuddy(control);
        waitingLabel = nullptr;
    }
}

QListWidget* EngineConfigDialog::List(uint16_t id) const {
    return ControlAs<QListWidget>(controls_, id);
}

QComboBox* EngineConfigDialog::DropDown(uint16_t id) const {
    return ControlAs<QComboBox>(controls_, id);
}

QPushButton* EngineConfigDialog::Button(uint16_t id) const {
    return ControlAs<QPushButton>(controls_, id);
}

intptr_t EngineConfigDialog::Tell(uint16_t message, uintptr_t wParam, intptr_t lParam) {
    if (closed_) return 0;
    return engine_.ConfigDialogMessage(dialog_, message, wParam, lParam);
}

// ---- the user's actions

void EngineConfigDialog::ListSelectionChanged(uint16_t id) {
    if (rereading_) return;
    QListWidget* list = List(id);
    // Each line whose selection now differs from what the engine holds, one by one.
    for (int line = 0; line < list->count() && !closed_; ++line) {
        const bool selected = list->item(line)->isSelected();
        const auto index = static_cast<uint16_t>(line);
        if (selected == engine_.DialogLineSelected(dialog_, id, index)) continue;
        Tell(TbDlgSelect, id, static_cast<intptr_t>(index) | (selected ? intptr_t{1} << 16 : 0));
    }
}

void EngineConfigDialog::ListDoubleClicked(uint16_t id, int line) {
    if (rereading_ || line < 0) return;
    // A double click stands for its line: that line is chosen when the engine acts on it.
    const auto index = static_cast<uint16_t>(line);
    if (!engine_.DialogLineSelected(dialog_, id, index))
        Tell(TbDlgSelect, id, static_cast<intptr_t>(index) | intptr_t{1} << 16);
    Tell(TbDlgCommand, id, TbDlgDoubleClicked);
}

// With any other answer the window stays up until the engine calls Close, so OK need not end the
// dialog.
void EngineConfigDialog::Clicked(uint16_t id) {
    if (Tell(TbDlgCommand, id, TbDlgClicked) == 0 && (id == TbDlgOk || id == TbDlgCancel)) {
        // No dialog runs in the engine any more: nothing can close this one but itself.
        EngineClosed();
    }
}

// Escape and the window's close button end here. Going through Cancel tells the engine first; if
// it does not close the window during that call, the window closes itself.
void EngineConfigDialog::reject() {
    Clicked(TbDlgCancel);
    if (!closed_) EngineClosed();
}

void EngineConfigDialog::FocusMoved(QWidget* now) {
    // now is null when no widget of the application has the focus.
    if (rereading_ || closed_ || !now) return;
    for (const auto& [id, control] : controls_) {
        if (control == now) {
            Tell(TbDlgFocus, id, 0);
            return;
        }
    }
}

// ---- what the engine says

void EngineConfigDialog::ScheduleReread() {
    if (rereadPending_) return;
    rereadPending_ = true;
    // Runs from the event loop, after the engine's call has returned, so several refreshes in a
    // row cost one reading.
    QTimer::singleShot(0, this, [this] {
        // Cleared before reading, so that a refresh arriving meanwhile schedules another.
        rereadPending_ = false;
        if (!closed_) Reread();
    });
}

void EngineConfigDialog::Reread() {
    rereading_ = true;
    for (const auto& [id, control] : controls_) {
        const uint16_t lines = engine_.DialogLineCount(dialog_, id);
        if (auto* list = qobject_cast<QListWidget*>(control)) {
            QStringList texts;
            for (uint16_t line = 0; line < lines; ++line)
                texts << LineText(engine_, dialog_, id, line);
            // The same lines keep their items, so that a click in progress (the first half of
            // a double click) still finds the line it pressed.
            bool same = list->count() == texts.size();
            for (int line = 0; same && line < list->count(); ++line)
                same = list->item(line)->text() == texts[line];
            if (!same) {
                list->clear();
                list->addItems(texts);
            }
            for (uint16_t line = 0; line < lines; ++line)
                list->item(line)->setSelected(engine_.DialogLineSelected(dialog_, id, line));
        } else if (auto* box = qobject_cast<QComboBox*>(control)) {
            box->clear();
            for (uint16_t line = 0; line < lines; ++line) {
                box->addItem(LineText(engine_, dialog_, id, line));
                if (engine_.DialogLineSelected(dialog_, id, line)) box->setCurrentIndex(line);
            }
        } else {
            control->setEnabled(engine_.DialogEnabled(dialog_, id));
        }
    }
    const auto focus = controls_.find(engine_.DialogFocus(dialog_));
    if (focus != controls_.end() && focus->second->isEnabled() && !focus->second->hasFocus())
        focus->second->setFocus(Qt::OtherFocusReason);
    rereading_ = false;
}

void EngineConfigDialog::EngineClosed() {
    if (closed_) return;
    closed_ = true;
    // Accepted even after Cancel: Run ignores the result, as the engine has learnt the choice from
    // the messages.
    QDialog::done(QDialog::Accepted);
}

// ---- the engine's hook

EngineDialogHost::EngineDialogHost(const EngineApi& engine) : engine_(engine) {
    const TbDialogUi ui{&Run, &Refresh, &Close};
    engine_.SetDialogUi(&ui, this);
}

EngineDialogHost::~EngineDialogHost() {
    engine_.SetDialogUi(nullptr, nullptr);
}

void EngineDialogHost::Run(void* ctx, TbWindow dialog) {
    auto* self = static_cast<EngineDialogHost*>(ctx);
    EngineConfigDialog window(self->engine_, dialog, QApplication::activeWindow());
    self->open_ = &window;
    window.Reread();
    self->engine_.ConfigDialogMessage(dialog, TbDlgShown, 0, 0);
    if (self->onShown) QTimer::singleShot(0, &window, [self, &window] { self->onShown(window); });
    if (!window.Closed()) window.exec();
    self->open_ = nullptr;
}

void EngineDialogHost::Refresh(void* ctx, TbWindow) {
    if (EngineConfigDialog* open = static_cast<EngineDialogHost*>(ctx)->open_)
        open->ScheduleReread();
}

// Acts at once, unlike Refresh, even from within Tell: the window lives on Run's stack and is
// destroyed only after exec has returned.
void EngineDialogHost::Close(void* ctx, TbWindow) {
    if (EngineConfigDialog* open = static_cast<EngineDialogHost*>(ctx)->open_) open->EngineClosed();
}

}  // namespace cx::ui
