#pragma once
// "MIDI Patch Names": which patch set each channel of each output port uses. Choosing a set
// assigns it at once to every selected channel; Cancel puts every assignment back.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "patches/channel_sets.h"

class QListWidget;

namespace cx::ui {

class CXPatchNamesDialog : public QDialog {
    Q_OBJECT

  public:
    CXPatchNamesDialog(ChannelSets& sets, std::vector<std::string> portNames,
                       QWidget* parent = nullptr);

    QListWidget* Channels() const { return channels_; }
    QListWidget* SetList() const { return setList_; }
    std::function<void()> onHelp;

    void done(int result) override;

  private:
    void SetChosen(int row);
    void ChannelsSelected();

    ChannelSets& sets_;
    ChannelSets::Assignment saved_;
    int ports_ = 1;
    QListWidget* channels_ = nullptr;
    QListWidget* setList_ = nullptr;
    bool showing_ = false;  // the set list follows the channel list
};

}  // namespace cx::ui
