// Placeholder until the undo code lands.
#include "song/undo.h"

#include "song/song.h"

namespace cx {

void UndoBegin(Song& song, bool noUndo) { song.undo.active = true; song.undo.noUndo = noUndo; }
void UndoEnd(Song& song) { song.undo.active = false; }
void UndoLockTrk(Song&, int) {}
void UndoChgSubHeap(Song&, int) {}
void UndoInsTrk(Song&, int, int) {}
void UndoDelTrk(Song&, int) {}
void UndoClrTrk(Song&, int) {}
int Undo(Song&) { return 1; }
bool UndoAvailable(const Song& song) { return song.undo.available; }
void UndoClear(Song& song) { song.undo.available = false; }

}  // namespace cx
