#pragma once
// A subscriber for tests: keeps every change notice a song sends, in order.

#include <vector>

#include "song/song.h"

namespace cx {

class NoticeLog final : public ChangeListener {
  public:
    explicit NoticeLog(Song& song) : song_(song) { song_.notices.Subscribe(this); }
    ~NoticeLog() override { song_.notices.Unsubscribe(this); }
    NoticeLog(const NoticeLog&) = delete;
    NoticeLog& operator=(const NoticeLog&) = delete;

    void SongChanged(const SongChange& change) override { all.push_back(change); }

    // The notices of this kind.
    std::vector<SongChange> Of(ChangeKind kind) const {
        std::vector<SongChange> out;
        for (const SongChange& c : all)
            if (c.kind == kind) out.push_back(c);
        return out;
    }
    void Clear() { all.clear(); }

    std::vector<SongChange> all;

  private:
    Song& song_;
};

}  // namespace cx
