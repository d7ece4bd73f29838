#pragma once
// The File menu's song commands on the frame's song: New, Open, Save, Save As, Merge and the
// recent files, with the question before a changed song is put away.

#include <cstddef>
#include <string>

class QMimeData;

namespace cx::ui {

class CXFrame;

// True when the song may be put away: it is unchanged, or the user saved it or chose to
// discard the changes.
bool ConfirmDiscard(CXFrame& frame);

void NewSongCommand(CXFrame& frame);
void OpenCommand(CXFrame& frame);
// Save (askName false: to the song's file, asking only when it has none) and Save As. True when
// the song was written.
bool SaveCommand(CXFrame& frame, bool askName);
void MergeCommand(CXFrame& frame);
void OpenRecentCommand(CXFrame& frame, size_t index);

// The local file a drag brings, when it brings exactly one; empty otherwise.
std::string DroppedFile(const QMimeData& data);
// A file dropped on the frame: opened as Open would (asking first about a changed song), or
// merged into the song as Merge would, with the same refusals; only the file dialog is skipped.
void OpenDroppedFile(CXFrame& frame, const std::string& path, bool merge);

// Reads `path` as the new song and tells the windows; true on success. A failed read leaves an
// empty song, which the windows are told about as well.
bool LoadSongFile(CXFrame& frame, const std::string& path);

}  // namespace cx::ui
