// The version decisions, the paths the steps build, and the Exec quoting of menu entries.
#include <gtest/gtest.h>

#include "setup/core/fs.h"
#include "setup/core/menus.h"
#include "setup/core/messages.h"
#include "setup/core/versions.h"

namespace cxsetup {
namespace {

// Checks the setup helpers that work on plain values: the choice between installing a file and
// refusing it with a message, the reading of version records, and the building of paths, menu
// commands and message texts. The decisions run from a table that pairs two optional records with
// the age of the source file relative to the installed one. The other tests compare single calls
// with their exact results.
VersionRecord Record(const char* version, const char* type = "program", const char* language = "en",
                     const char* codePage = "UTF-8") {
    return {version, type, language, codePage};
}

TEST(SetupVersions, Decisions) {
    struct Case {
        const char* name;
        // Empty means that the file has no version record, as with plain data files.
        std::optional<VersionRecord> source, installed;
        Age age;
        int message;  // 0: installed
    } const cases[] = {
        {"nothing installed", Record("1.0"), std::nullopt, Age::New, 0},
        {"newer version, older date", Record("1.10"), Record("1.9"), Age::Older, 0},
        {"older version, newer date", Record("1.2"), Record("1.10"), Age::Newer, 1023},
        {"same version, newer date", Record("1.0"), Record("1.0"), Age::Newer, 0},
        {"same version, same date", Record("1.0"), Record("1.0.0"), Age::Equal, 0},
        {"same version, older date", Record("1.0"), Record("1.0"), Age::Older, 1023},
        {"language", Record("1.0", "program", "de"), Record("1.0"), Age::Newer, 1024},
        {"code page", Record("1.0", "program", "en", "ISO-8859-1"), Record("1.0"), Age::Newer,
         1025},
        {"type", Record("1.0", "library"), Record("1.0"), Age::Newer, 1026},
        {"older wins over type", Record("0.9", "library"), Record("1.0"), Age::Newer, 1023},
        {"record lost", std::nullopt, Record("1.0"), Age::Newer, 1022},
        {"installed without a record", Record("1.0"), std::nullopt, Age::Older, 0},
        {"data, older", std::nullopt, std::nullopt, Age::Older, 1023},
        {"data, same", std::nullopt, std::nullopt, Age::Equal, 0},
    };
    // Versions compare number by number, so 1.10 is above 1.9 and 1.0 equals 1.0.0. The date
    // matters when the versions are equal or neither file has a record. A lower version is
    // reported before a differing type.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VersionVerdict v = DecideVersion(c.source, c.installed, c.age);
        EXPECT_EQ(v.install, c.message == 0);
        EXPECT_EQ(v.message, c.message);
    }
}

TEST(SetupVersions, RecordText) {
    const auto r = ParseVersionRecord("FileVersion=0.1.0\r\nFileType=library\nLanguage=en\n");
    // Stops the test here if there is no record, because the next lines dereference it.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->fileVersion, "0.1.0");
    EXPECT_EQ(r->fileType, "library");
    EXPECT_FALSE(ParseVersionRecord("FileType=program\n"));
}

TEST(SetupPaths, JoinExpandAndQuote) {
    EXPECT_EQ(JoinDir("/src/", "."), "/src/");
    EXPECT_EQ(JoinDir("/dest", "."), "/dest");
    EXPECT_EQ(JoinDir("/dest/", "help"), "/dest/help");
    EXPECT_EQ(JoinDir("/dest", "help"), "/dest/help");
    EXPECT_EQ(ExpandDefDir("~/.local/opt/cx", "/home/u/", false), "/home/u/.local/opt/cx");
    // With true as the last argument the result lies under /opt and the home directory is not
    // used.
    EXPECT_EQ(ExpandDefDir("~/.local/opt/cx", "/root", true), "/opt/cx");
    // Only a tilde followed directly by a slash stands for the home directory, and without a home
    // the text stays unchanged.
    EXPECT_EQ(ExpandDefDir("~other/cx", "/home/u", false), "~other/cx");
    EXPECT_EQ(ExpandDefDir("~/cx", nullptr, false), "~/cx");
    EXPECT_EQ(FullPath("/a/b/../c/./d/"), "/a/c/d");
    EXPECT_EQ(QuoteExec("/opt/my app/cx"), "\"/opt/my app/cx\"");
    // The dollar sign and the quote each get two backslashes: one quotes the character, and the
    // string escaping of desktop entries doubles it. The percent sign is doubled because a single
    // one starts a field code.
    EXPECT_EQ(QuoteExec("/o/$x\"y%z"), "\"/o/\\\\$x\\\\\"y%%z\"");
    EXPECT_EQ(FormatMessage(1004, "/home:", 12L, 3400L),
              "Drive /home: contains 12K of free disk space. Cantabrix Professional requires a "
              "minimum of 3400K. Please select another drive.");
    EXPECT_STREQ(MessageText(1011), "Error loading from String Table!");
}

}  // namespace
}  // namespace cxsetup
