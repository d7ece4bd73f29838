#include "ui/toolbar/toolbar_button.h"

#include <QPainter>

#include "ui/app/commands.h"
#include "ui/app/menu_table.h"
#include "ui/controls/bevel.h"
#include "ui/controls/shared_fonts.h"
#include "ui/frame/qt_text.h"
#include "ui/toolbar/toolbar_icons.h"

namespace cx::ui {

namespace {

// What a button does, as the status line tells it for the same command; the caption names
// the picture and is no text for the user.
QString ButtonHelp(const QString& caption) {
    static const struct {
        const char* caption;
        int command;       // the menu command the button stands for, 0 for none
        const char* text;  // otherwise
    } kHelp[] = {
        {"Record", 0, "Record from the MIDI input"},
        {"Play", 0, "Play the song from the song position"},
        {"Stop", 0, "Stop playing or recording"},
        {"Rewind", 0, "Go back to where play last started, or to the start"},
        {"Ff2", 0,
         "Go forward to where play last started, or to the end; while playing, play "
         "twice as fast"},
        {"Ff4", 0, "Play four times as fast"},
        {"Ff1", 0, "Play at normal speed"},
        {"FileOpen", CmdOpen, nullptr},
        {"FileSaveAs", CmdSaveAs, nullptr},
        {"Help", CmdHelpIndex, nullptr},
    };
    for (const auto& help : kHelp) {
        if (caption != QLatin1String(help.caption)) continue;
        if (help.command == 0) return QString::fromLatin1(help.text);
        return ToQString(MenuStatusText(help.command));
    }
    return caption;
}

}  // namespace

CXToolButton::CXToolButton(int id, const QString& caption, QWidget* parent)
    : QAbstractButton(parent), id_(id) {
    // The transport is worked while another window keeps the keyboard (Space stops the song
    // in the editors), so a click does not take the focus.
    setFocusPolicy(Qt::NoFocus);
    SetCaption(caption);
}

void CXToolButton::SetCaption(const QString& caption) {
    if (caption == text()) return;
    setText(caption);
    setToolTip(ButtonHelp(caption));
    setAccessibleName(ButtonHelp(caption));
    update();
}

QSize CXToolButton::sizeHint() const {
    const int side = 2 * LineHeight() + 10;  // two lines of the toolbar's fields
    return QSize(side, side);
}

void CXToolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    const QRect outer = rect();
    const bool sunken = isDown() || isChecked();
    painter.fillRect(outer, colours.color(QPalette::Button));
    // A black frame around a two-pixel 3-D edge.
    painter.setPen(colours.color(QPalette::Shadow));
    painter.drawRect(outer.adjusted(0, 0, -1, -1));
    const QRect edge = outer.adjusted(1, 1, -1, -1);
    const QColor light = colours.color(QPalette::Light);
    const QColor dark = colours.color(QPalette::Dark);
    DrawBevel(painter, edge, light, dark, sunken);
    if (!sunken) DrawBevel(painter, edge.adjusted(1, 1, -1, -1), light, dark, false);

    const int inset = std::max(4, outer.width() / 6);
    QRectF picture = QRectF(outer).adjusted(inset, inset, -inset, -inset);
    if (sunken) picture.translate(1, 1);
    DrawToolbarIcon(painter, picture, text(), sunken, isEnabled(), colours);
}

}  // namespace cx::ui
