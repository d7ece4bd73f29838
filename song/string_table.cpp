/*
 * Looks up the program's message texts by number in a constant table that is built into the
 * program. A lookup is a binary search, so it relies on the table's order and needs no set-up or
 * locking. Texts come back exactly as stored, with placeholders such as %s and %d still in them;
 * filling those in is left to the caller. A number without an entry gives an empty optional, not a
 * substitute text.
 */
#include "song/string_table.h"

#include <algorithm>

namespace cx {

namespace {

// One row of the table. The rows are written as {number, text}, so the order of these two fields
// must match them.
struct Entry {
    // The search key. Numbers must rise from row to row, but gaps are fine: 8001 is followed by
    // 8022. A row put in the wrong place still compiles, yet the search may then miss it or its
    // neighbours. Of two rows with the same number, only the first would be found.
    uint32_t id;
    // Points at a string literal, so it owns nothing and copies nothing. Long texts are split into
    // adjacent literals that the compiler joins without a separator, which is why a piece ends
    // with its own space. The placeholders are a contract with whoever formats the text: 8126
    // takes two integers, the track and then the error code, while 8001 takes one string. Changing
    // their number, order or type means changing those callers as well.
    std::string_view text;
};

// Sorted by number.
constexpr Entry kStrings[] = {
    {8000,
     "Cannot use the fonts required.  Please ensure the standard fonts of the desktop are "
     "installed."},
    {8001, "Cannot find the file %s to load."},
    {8022,
     "The data entered for the System Exclusive message is invalid.  Please correct and try "
     "again."},
    {8023, "The last byte of a System Exclusive message should be F7.  Save anyway?"},
    {8024, "There's no room to insert another event in this track."},
    {8025, "Not found."},
    {8041,
     "The system does not have the resources required to run Cantabrix Professional.  Close some "
     "other programs, then start Cantabrix Professional again."},
    {8042, "At least one track must be selected before a patch can be assigned."},
    {8043,
     "This track has data on more than one MIDI channel.  A patch cannot be assigned unless the "
     "track only uses one channel."},
    {8044,
     "All of the tracks selected must use the same patch names before a patch can be assigned to "
     "all of them."},
    {8069, "An error occured while opening the sysex file: %s"},
    {8070,
     "Sysex file %s is too big to load.  Increase the size of the buffer using the MIDI System "
     "Exclusive Customize command and try again."},
    {8072,
     "The system has no more timers available.  Please close some other programs to free up timers "
     "and try the operation again."},
    {8073,
     "A System Exclusive Receive operation cannot be done without an input MIDI device.  Please "
     "use MIDI Configure to select an input device."},
    {8074, "An error occured trying to start the operation.  The error code is %d."},
    {8075, "An error occured trying to kill the timer."},
    {8076, "A timer could not be obtained for the send operation."},
    {8077, "The System Exclusive buffer is empty."},
    {8078, "No memory could be obtained to copy this to the clipboad."},
    {8079, "The clipboard does not contain the right kind of data."},
    {8080,
     "The data in the clipboard is invalid - an illegal character was seen while reading it."},
    {8081,
     "There is not enough memory free to allocate the requested %dK system exclusive buffer."},
    {8089,
     "An incompatible version of libtonebus.so has been loaded.  Please ensure there is only one "
     "copy of this file in the %s directory, and nowhere else."},
    {8090,
     "An error occured configuring your MIDI devices.  Please run the MIDI Configure command and "
     "select the devices to use."},
    {8092,
     "The system does not have the resources required to run Cantabrix Professional.  Close some "
     "other programs, then start Cantabrix Professional again."},
    {8100, "Invalid command."},
    {8101,
     "Cannot create the drawing surface in PaintTile.  The system must be out of resources.  "
     "Please close some other programs and try again."},
    {8102,
     "Cannot create background bitmap for the Piano Roll.  The system must be out of resources.  "
     "Please close some other programs and try again."},
    {8103, "Invalid MIDI status %02X in Step Record."},
    {8104, "The input record buffer is full!"},
    {8105, "Cannot start Step Recording while a song is playing or recording."},
    {8106,
     "Another process is using the MIDI devices at the moment - Step Recording cannot be started."},
    {8107, "Could not allocate the required memory to start Step Recording."},
    {8108, "An error occured starting Step Record."},
    {8109, "For some reason, the recorded data is unavailable."},
    {8116, "Error stopping play.  Error code is %d"},
    {8117,
     "There isn't enough memory available to add the last data recorded to the record buffer."},
    {8118, "The record buffer has overflowed."},
    {8119, "The song already contains the maximum number of tracks.  There is no room to record."},
    {8120,
     "Sorry, but you're currently step recording.  Press Stop on the Step Record window before "
     "trying to play."},
    {8121, "Another process is using the MIDI devices at the moment."},
    {8122,
     "Sorry but Timebase of %d cannot be played.  Use the Song Timebase command to change this to "
     "another timebase."},
    {8123, "There isn't enough memory available to start recording."},
    {8124,
     "Cannot record without an input MIDI device.  Please use MIDI Configure to select an input "
     "device."},
    {8125, "An error occured while trying to set up for record.  The error code is %d"},
    {8126, "An error occured while setting up track %d for playback.  The error code is %d"},
    {8127, "Nothing was recorded."},
    {8128, "It took too long to start the song playing."},
    {8129, "The entered trim times are invalid.  Please correct and try again."},
    {8130, "Waiting to gain the SMPTE lock."},
};

}  // namespace

// The result tells a missing number apart from a text, so the caller decides what to show instead;
// the header's kMissingString is not returned from here.
std::optional<std::string_view> LoadProgramString(uint32_t id) {
    const auto* end = std::end(kStrings);
    // Finds the first row whose number is not below id. The comparison takes a row on the left and
    // a bare number on the right, so no dummy Entry has to be built for the search.
    const auto* it = std::lower_bound(std::begin(kStrings), end, id,
                                      [](const Entry& e, uint32_t v) { return e.id < v; });
    // Landing on a row does not mean a match: 8002 stops at 8022, and the second test rejects it.
    // A number above the last row, such as 8131, gives end, which must be tested first because it
    // cannot be dereferenced.
    if (it == end || it->id != id) return std::nullopt;
    // The view refers to static storage, so it stays valid for as long as the program runs and the
    // caller may keep it without copying.
    return it->text;
}

}  // namespace cx
