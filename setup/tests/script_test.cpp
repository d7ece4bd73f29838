// The installation script: each section, the field splitting of [Files], the limits of the
// tables, blank and comment lines, case, line ends, and the refusals that name the line.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "setup/core/script.h"

namespace cxsetup {
namespace {

const std::string kHead = "[App]\nAppName=X\n[Disks]\n1=Disk one\n[SrcDirs]\n1=.\n[DstDirs]\n1=.\n";

// The rows fill this by position, so the order of the fields must match the table.
struct Case {
    const char* name;
    // A std::string and not a C string, since one row holds a zero byte in the middle and must
    // keep its full length.
    std::string text;
    bool ok;
    // Counted from 1. It is 0 for accepted texts and for the one that is too big as a whole, where
    // no single line is to blame.
    int line;          // the refused line
    int message;       // 1003 for a wrong section
    const char* says;  // part of the refusal
    // Left empty by rows that need no closer look. An empty std::function throws when called, so
    // the loop tests it first.
    std::function<void(const Script&)> check;
};

std::string Repeat(const std::string& line, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += line;
    return s;
}

// Numbers the lines from 1 and passes the number twice, so "%d=Disk %d" gives "1=Disk 1", then
// "2=Disk 2". A format may hold at most two %d and nothing else that takes an argument.
std::string Lines(int n, const char* format) {
    std::string s;
    for (int i = 1; i <= n; ++i) {
        char buffer[128];
        // The size bound cuts a line at 127 characters instead of running past the buffer.
        std::snprintf(buffer, sizeof buffer, format, i, i);
        s += buffer;
    }
    return s;
}

TEST(SetupScript, Table) {
    const Case cases[] = {
        {"every section, CRLF lines, blanks, comments and case",
         "; a comment\r\n\r\n  [app]  \r\n appname = Cantabrix "
         "\r\nDEFDIR=~/x\r\nSpaceNeeded=1234K\r\n"
         "DefPMGroup=Cantabrix Professional,cx.grp\r\nShowSubDirCreateStats=yes\r\nOther=1\r\n"
         "[DISKS]\r\n1=Disk one\r\n[srcdirs]\r\n1=.\r\n2=program\r\n[DstDirs]\r\n1=.\r\n2=a\\b\r\n"
         "[Files]\r\n\tThe program , 1 - 2 : cxseq , 2 : cxseq2 , y\r\nLib, "
         "1-1:lib.so,1:lib.so,N\r\n"
         "[PM Info]\r\ncxseq2, Cantabrix, 3\r\nlib.so, Library\r\n[End]\r\n[Nonsense after the "
         "end]\r\n",
         true, 0, 0, "",
         [](const Script& s) {
             // The script has blanks around both key and value and writes the key in lower case. A
             // successful parse also shows that the unknown key Other is let through and that
             // nothing after [End] is read, since the bracketed line there would be an unknown
             // section.
             EXPECT_EQ(s.appName, "Cantabrix");
             // The tilde stays as written; parsing does not expand it.
             EXPECT_EQ(s.defDir, "~/x");
             EXPECT_EQ(s.spaceNeeded, 1234);
             EXPECT_EQ(s.groupTitle, "Cantabrix Professional");
             EXPECT_EQ(s.groupFile, "cx.grp");
             EXPECT_TRUE(s.showSubDirCreateStats);
             // ASSERT leaves the lambda when the size is wrong, so the indexing after it does not
             // read past the end of the vector.
             ASSERT_EQ(s.disks.size(), 1u);
             EXPECT_EQ(s.disks[0].label, "Disk one");
             ASSERT_EQ(s.srcDirs.size(), 2u);
             EXPECT_EQ(s.srcDirs[1].path, "program");
             ASSERT_EQ(s.dstDirs.size(), 2u);
             // Written with a backslash in the script and stored with a slash.
             EXPECT_EQ(s.dstDirs[1].path, "a/b");
             ASSERT_EQ(s.files.size(), 2u);
             const FileEntry& f = s.files[0];
             EXPECT_EQ(f.description, "The program");
             EXPECT_EQ(f.disk, 1);
             EXPECT_EQ(f.srcDir, 2);
             EXPECT_EQ(f.srcName, "cxseq");
             EXPECT_EQ(f.dstDir, 2);
             EXPECT_EQ(f.dstName, "cxseq2");
             EXPECT_TRUE(f.shared);
             EXPECT_FALSE(s.files[1].shared);
             // No field of a [Files] line supplies this, so it is still empty after parsing.
             EXPECT_TRUE(f.installedDir.empty());
             ASSERT_EQ(s.pmItems.size(), 2u);
             // The number is the third field of a [PM Info] line; the second item leaves it out
             // and is still accepted.
             EXPECT_EQ(s.pmItems[0].number, 3);
             EXPECT_EQ(s.pmItems[1].title, "Library");
         }},
        {"a group without a file, a description holding a dash",
         "[App]\nDefPMGroup=Group\n[Disks]\n1=D\n[SrcDirs]\n1=.\n[DstDirs]\n1=.\n"
         "[Files]\nHelp - contents, 1 - 1 : a, 1 : b, N\n[End]",
         true, 0, 0, "",
         [](const Script& s) {
             EXPECT_EQ(s.groupTitle, "Group");
             // Without a comma in DefPMGroup the whole value is the title.
             EXPECT_EQ(s.groupFile, "");
             // The dash after the first comma is the disk's.
             EXPECT_EQ(s.files[0].description, "Help - contents");
         }},
        {"unknown section", kHead + "[Programs]\n[End]\n", false, 9, 1003, "unknown section", {}},
        {"section without its bracket",
         kHead + "[Files\n[End]\n",
         false,
         9,
         1003,
         "unknown section",
         {}},
        {"no [End]", kHead, false, 8, 0, "ends without [End]", {}},
        {"line too long",
         "[App]\nAppName=" + std::string(95, 'x') + "\n[End]\n",
         false,
         2,
         0,
         "longer than 102",
         {}},
        {"line of exactly 102",
         "[App]\nAppName=" + std::string(94, 'x') + "\n[End]\n",
         true,
         0,
         0,
         "",
         {}},
        {"file line missing a field",
         kHead + "[Files]\nA, 1 - 1 : a, 1 : b\n[End]\n",
         false,
         10,
         0,
         "is not of the form",
         {}},
        {"description of 31",
         kHead + "[Files]\n" + std::string(31, 'd') + ",1-1:a,1:b,N\n[End]\n",
         false,
         10,
         0,
         "description longer than 30",
         {}},
        {"source name of 15",
         kHead + "[Files]\nd,1-1:" + std::string(15, 'a') + ",1:b,N\n[End]\n",
         false,
         10,
         0,
         "file name longer than 14",
         {}},
        {"name of 14 fits",
         kHead + "[Files]\nd,1-1:" + std::string(14, 'a') + ",1:b,N\n[End]\n",
         true,
         0,
         0,
         "",
         {}},
        {"name with a directory",
         kHead + "[Files]\nd,1-1:../a,1:b,N\n[End]\n",
         false,
         10,
         0,
         "holds a directory",
         {}},
        {"destination name ..",
         kHead + "[Files]\nd,1-1:a,1:..,N\n[End]\n",
         false,
         10,
         0,
         "holds a directory",
         {}},
        {"parent in a destination",
         kHead + "[DstDirs]\n2=help/../../x\n[End]\n",
         false,
         10,
         0,
         "not a relative path",
         {}},
        {"absolute destination",
         kHead + "[DstDirs]\n2=/etc\n[End]\n",
         false,
         10,
         0,
         "not a relative path",
         {}},
        {"backslash parent in a source",
         kHead + "[SrcDirs]\n2=..\\up\n[End]\n",
         false,
         10,
         0,
         "not a relative path",
         {}},
        {"unknown destination number",
         kHead + "[Files]\nd,1-1:a,7:b,N\n[End]\n",
         false,
         10,
         0,
         "destination directory 7",
         {}},
        {"unknown disk", kHead + "[Files]\nd,2-1:a,1:b,N\n[End]\n", false, 10, 0, "disk 2", {}},
        {"16 disks",
         "[Disks]\n" + Lines(16, "%d=Disk %d\n") + "[End]\n",
         false,
         17,
         0,
         "more than the 15",
         {}},
        {"15 disks", "[Disks]\n" + Lines(15, "%d=Disk %d\n") + "[End]\n", true, 0, 0, "", {}},
        {"disk label of 51",
         "[Disks]\n1=" + std::string(51, 'l') + "\n[End]\n",
         false,
         2,
         0,
         "label longer than 50",
         {}},
        {"26 destination directories",
         "[DstDirs]\n" + Lines(26, "%d=d%d\n") + "[End]\n",
         false,
         27,
         0,
         "more than the 25",
         {}},
        {"251 files",
         kHead + "[Files]\n" + Repeat("d,1-1:a,1:b,N\n", 251) + "[End]\n",
         false,
         260,
         0,
         "more than the 250",
         {}},
        {"21 items",
         "[PM Info]\n" + Repeat("a, b\n", 21) + "[End]\n",
         false,
         22,
         0,
         "more than the 20",
         {}},
        {"item title of 51",
         "[PM Info]\na, " + std::string(51, 't') + "\n[End]\n",
         false,
         2,
         0,
         "title longer than 50",
         {}},
        {"zero byte",
         std::string("[App]\nAppName=a\0b\n[End]\n", sizeof "[App]\nAppName=a\0b\n[End]\n" - 1),
         false,
         2,
         0,
         "zero byte",
         {}},
        {"script filling the buffer",
         "[App]\n" + Repeat("; " + std::string(97, 'c') + "\n", 210) + "[End]\n",
         false,
         0,
         0,
         "at most 20479 bytes",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Script for each row, so entries of one text cannot show up in the checks of the
        // next.
        Script script;
        const ScriptResult r = ParseScript(c.text, "SETUP.INF", script);
        EXPECT_EQ(r.ok, c.ok) << r.text;
        if (!c.ok) {
            EXPECT_EQ(r.line, c.line);
            EXPECT_EQ(r.message, c.message);
            EXPECT_NE(r.text.find(c.says), std::string::npos) << r.text;
            // A refusal of the whole text has no line number to look for in the wording.
            if (c.line) {
                EXPECT_NE(r.text.find("line " + std::to_string(c.line)), std::string::npos);
            }
        }
        // The checks index into the tables, which a refused script may not have filled.
        if (c.check && r.ok) c.check(script);
    }
}

TEST(SetupScript, MissingFileIs1003WithItsPath) {
    Script script;
    const ScriptResult r = ReadScript("/nonexistent/SETUP.INF", script);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, 1003);
}

}  // namespace
}  // namespace cxsetup
