/*
 * Turns a message number into its text and fills in printf conversions where the text has them. A
 * constant table pairs numbers with texts; MessageText looks a number up, and FormatMessage uses
 * the result as its format string. Nothing is kept between calls, so they can come in any order.
 */
#include "setup/core/messages.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace cxsetup {

namespace {

struct Entry {
    int number;
    const char* text;
};

// The free-space message names a mount point where the old one named a drive letter.
constexpr Entry kTable[] = {
    {1001, "Cannot initialize Setup."},
    {1002, "Insufficient memory to run Setup. Close some applications and try again."},
    {1003, "The %s file cannot be found. Please verify the distribution diskette."},
    {1004,
     "Drive %s contains %ldK of free disk space. Cantabrix Professional requires a minimum "
     "of %ldK. Please select another drive."},
    {1005,
     "Cantabrix Professional has not been successfully installed. You must run Setup again "
     "before using Cantabrix Professional."},
    {1006,
     "Cantabrix Professional has been installed successfully and added to the Program "
     "Manager."},
    {1007,
     "Cantabrix Professional has been installed successfully but could not add the icons to "
     "the Program Manager."},
    {1008, "The %s directory cannot be created. Enter another directory or try another drive."},
    {1009, "Setup has not completed installing the software. Are you sure you want to cancel?"},
    {1010, "%s is in use."},
    {1012, "Insufficient space on destination drive."},
    {1013, "An access violation occurred."},
    {1014, "A sharing violation occurred."},
    {1015, "The new file could not be created on the destination drive."},
    {1016, "The existing file or temporary file could not be deleted."},
    {1017, "The temporary file cannot be renamed."},
    {1018, "Insufficient memory to install file."},
    {1019, "The source file cannot be read."},
    {1020, "The existing file cannot be read."},
    {1021, "The existing file is write protected."},
    {1022, "There is a mismatch between the two files."},
    {1023, "The file being installed is older than the existing file."},
    {1024, "Existing and new files use different languages."},
    {1025, "Existing and new files use different code pages."},
    {1026, "Existing and new files are different types."},
    {1027, "Sorry, but Cantabrix Professional requires Windows 3.1.  Ending setup."},
};

}  // namespace

// Searches from the top, so the numbers may have gaps: 1011 has no entry and gets the fallback
// text. The result is never null and points to a string literal, which callers must not free.
const char* MessageText(int number) {
    for (const Entry& e : kTable)
        if (e.number == number) return e.text;
    return "Error loading from String Table!";
}

// The arguments must match the text's conversions in order and type: 1004 needs a string and then
// two long values. A mismatch is undefined behaviour.
std::string FormatMessage(int number, ...) {
    const char* format = MessageText(number);
    va_list args;
    va_start(args, number);
    va_list again;
    // Measuring the length uses up args, so the second vsnprintf needs its own copy, made before
    // the first call.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        // One extra byte for the terminating zero, which the assign below leaves out.
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        text.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

}  // namespace cxsetup
