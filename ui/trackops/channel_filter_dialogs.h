#pragma once
// The dialogs of Change Channel ("Track Change Channel"), Filter Channel ("Track Filter
// Channel") and Filter Events ("Track Filter Events"). Each opens on the values it is given
// and reads them back from its fields.

#include <array>

#include "trackops/value_ops.h"
#include "ui/trackops/region_dialog.h"

class QCheckBox;

namespace cx {
struct Song;
}

namespace cx::ui {

class CXChangeChannelDialog final : public CXRegionDialog {
    Q_OBJECT

  public:
    CXChangeChannelDialog(const ChannelChoice& p, OperationRegion region,
                          QWidget* parent = nullptr);
    ChannelChoice Values() const;

    const SpinField& NewChannel() const { return newChannel_; }
    const SpinField& From() const { return from_; }
    const SpinField& Through() const { return through_; }

  private:
    bool Acceptable() const override;

    SpinField newChannel_;
    SpinField from_;
    SpinField through_;
};

class CXFilterChannelDialog final : public CXRegionDialog {
    Q_OBJECT

  public:
    CXFilterChannelDialog(const ChannelChoice& p, OperationRegion region,
                          QWidget* parent = nullptr);
    // The new channel is not this dialog's: it is left as given.
    ChannelChoice Values() const;

    const SpinField& From() const { return from_; }
    const SpinField& Through() const { return through_; }

  private:
    bool Acceptable() const override;

    ChannelChoice given_;
    SpinField from_;
    SpinField through_;
};

class CXFilterEventsDialog final : public CXRegionDialog {
    Q_OBJECT

  public:
    // The note is shown and typed as a note name of `song`; an empty field is any note, as an
    // empty controller field is any controller.
    CXFilterEventsDialog(const Song& song, const FilterEventsParams& p, OperationRegion region,
                         QWidget* parent = nullptr);
    FilterEventsParams Values() const;

    QCheckBox* Box(FilterType type) const;
    const SpinField& Note() const { return note_; }
    const SpinField& Controller() const { return controller_; }

  private:
    bool Acceptable() const override;
    void BoxesChanged();
    void NoteNotified(int code);
    bool NoteReadable() const;

    const Song& song_;
    std::array<QCheckBox*, 12> boxes_{};
    SpinField note_;
    SpinField controller_;
};

}  // namespace cx::ui
