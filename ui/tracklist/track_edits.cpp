#include "ui/tracklist/track_edits.h"

#include <algorithm>

#include "trackops/track_settings.h"
#include "ui/tracklist/track_columns.h"

namespace cx::ui {

int LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(value * 10 + (text[i] - '0'), 100000);
    return negative ? -value : value;
}

bool CommitCellText(Song& song, const std::vector<int>& tracks, int column, std::string_view text,
                    int outputPorts) {
    switch (column) {
        case kColName:
            return RenameTrack(song, tracks, text).Changed();
        case kColInstrument:
            return SetTrackInstrument(song, tracks, text).Changed();
        case kColChannel:
            return SetTrackChannel(song, tracks, LeadingNumber(text) - 1).Changed();
        case kColPort:
            return SetTrackPort(song, tracks, LeadingNumber(text) - 1, outputPorts).Changed();
        default:
            return false;
    }
}

}  // namespace cx::ui
