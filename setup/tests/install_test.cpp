// Unattended installs from a distribution this test writes into a temporary folder: every file
// in place, the version decisions, the menu entries, the installed cxtool at work, failures on a
// read-only or full destination that leave only what the record names, and an uninstall that
// leaves the folder as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "setup/core/checksum.h"
#include "setup/core/manifest.h"
#include "setup/core/script.h"

namespace fs = std::filesystem;

namespace cxsetup {
namespace {

// A missing file reads as an empty string and raises no error, so a check on contents needs one
// for existence wherever the difference matters.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The folder must exist already: the stream creates a file but no
// folders above it.
void Write(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// Every path below `root`, relative, with its kind.
std::set<std::string> Listing(const fs::path& root) {
    std::set<std::string> names;
    // A missing root gives the same empty set as an empty folder, so a comparison with an empty
    // set holds for either.
    if (!fs::exists(root)) return names;
    // A folder gets a trailing "/", so a file "help" and a folder "help/" are different entries
    // and a change of kind shows in a comparison.
    for (const auto& e : fs::recursive_directory_iterator(root))
        names.insert(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
    return names;
}

// The status is the child's exit code, or 128 plus the signal number when a signal ended it. The
// output holds standard output and standard error together, in the order written.
struct RunResult {
    int status = -1;
    std::string output;
};

// Applied in the child between fork and exec, so the test process keeps its own rights and limits.
// The defaults change nothing; asNobody needs a test run as root.
struct ChildLimits {
    bool asNobody = false;
    rlim_t fileSize = RLIM_INFINITY;
};

// Runs setup as a child process, the way a user would start it. The distribution is built once and
// shared by the tests, so a test that has to alter it works on a copy. Each test also has a folder
// of its own, with a home below it that receives the menu entries.
class SetupInstall : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // mkdtemp writes the real name over the X's, so this has to be a writable array, and it
        // holds the folder's path afterwards.
        char pattern[] = "/tmp/cx-setup-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        suiteDir_ = new fs::path(pattern);
        // Readable for the unprivileged user the read-only case runs as.
        fs::permissions(*suiteDir_, fs::perms(0755));
        std::vector<std::string> args = {CX_CMAKE, "-DOUT=" + (*suiteDir_ / "dist").string()};
        std::stringstream joined(CX_DISTRIBUTION_ARGS);
        // Each part between '|' becomes one argument: "-DA=1|-DB=2" gives two. An argument may
        // thus contain spaces.
        for (std::string a; std::getline(joined, a, '|');) args.push_back(a);
        // The definitions have to stand before -P, or the CMake script would run without them.
        args.push_back("-P");
        args.push_back(CX_DISTRIBUTION_SCRIPT);
        // With an empty environment list the child inherits the test's own, unlike the installs
        // below, which get a fixed one.
        const RunResult r = Spawn(args, {}, {});
        ASSERT_EQ(r.status, 0) << r.output;
    }
    static void TearDownTestSuite() {
        // Taking an error code keeps a failed clean-up from throwing after the tests are done.
        std::error_code ec;
        fs::remove_all(*suiteDir_, ec);
        delete suiteDir_;
    }

    void SetUp() override {
        // Test names are unique within a fixture, so no two tests share a folder.
        work_ = *suiteDir_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(work_ / "home");
        fs::permissions(work_, fs::perms(0755));
        // Open to everyone, because the read-only case started by root installs as another user,
        // who has to be able to write below this home. The mode is set separately since folder
        // creation is subject to the umask.
        fs::permissions(work_ / "home", fs::perms(0777));
        dist_ = *suiteDir_ / "dist";
    }

    // The menus go under the test's folder whether it runs as a user or as root.
    std::vector<std::string> Environment() const {
        const std::string home = (work_ / "home").string();
        std::vector<std::string> env = {"HOME=" + home,
                                        "XDG_DATA_HOME=" + home + "/data",
                                        "XDG_CONFIG_HOME=" + home + "/config",
                                        "XDG_DATA_DIRS=" + home + "/data",
                                        "XDG_CONFIG_DIRS=" + home + "/config",
                                        "LC_ALL=C"};
        // PATH is the one variable taken over from the test's own environment; the others are
        // fixed, so the result does not depend on the settings of whoever runs the test.
        if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
        return env;
    }

    // Runs args[0] in a forked child and waits for its end. args[0] must be a path, since these
    // exec calls do not search PATH. The child itself exits with 126 when it cannot give up root's
    // rights and with 127 when the program cannot be started.
    static RunResult Spawn(const std::vector<std::string>& args,
                           const std::vector<std::string>& env, ChildLimits limits,
                           bool keepEnvironment = true) {
        char pattern[] = "/tmp/cx-setup-out-XXXXXX";
        // With a file in place of a pipe the child can write any amount while nobody reads. It is
        // opened before the fork, so a child that has given up root's rights can still write to
        // it.
        const int out = mkstemp(pattern);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out, 1);
            dup2(out, 2);
            // The limit holds for every file the child writes, the captured output included, so it
            // must leave room for the messages.
            if (limits.fileSize != RLIM_INFINITY) {
                const rlimit lim{limits.fileSize, limits.fileSize};
                setrlimit(RLIMIT_FSIZE, &lim);
            }
            // The group has to go first: once the user is changed, the process no longer has the
            // right to change its group.
            if (limits.asNobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
            // The pointers lead into the strings of args and env, which stay alive until exec
            // replaces the process. Both arrays need the closing null pointer, by which exec finds
            // their end.
            std::vector<char*> argv, envp;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
            envp.push_back(nullptr);
            // execv passes the inherited environment on and returns only on failure. With an
            // environment given, the child goes straight to execve.
            if (keepEnvironment && env.empty()) execv(argv[0], argv.data());
            execve(argv[0], argv.data(), envp.data());
            // Ends the forked copy without running the test program's exit handlers or writing its
            // buffered output a second time.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        close(out);
        RunResult r;
        // An exit with 2 gives 2 and an end by signal 9 gives 137, so a crash cannot pass for one
        // of setup's own statuses, 0 to 3.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.output = Read(pattern);
        unlink(pattern);
        return r;
    }

    // Starts the setup that lies in `dist`, so that an altered copy is installed by way of its own
    // script.
    RunResult Install(const fs::path& dist, const fs::path& dest, ChildLimits limits = {}) {
        return Spawn({(dist / "setup").string(), "--unattended", "--dest", dest.string()},
                     Environment(), limits);
    }
    // Starts the setup of the shared distribution even when the install came from a copy; what is
    // to be removed is told by `dest` alone.
    RunResult Uninstall(const fs::path& dest) {
        return Spawn({(dist_ / "setup").string(), "--uninstall", dest.string()}, Environment(), {});
    }

    Script DistributionScript() const {
        Script script;
        const ScriptResult r = ReadScript((dist_ / "SETUP.INF").string(), script);
        // ASSERT needs a function returning void, so a failure is only recorded here and the
        // caller still gets the script as far as it was read.
        EXPECT_TRUE(r.ok) << r.text;
        return script;
    }

    // Where each file of the script lands in `dest`, and where it comes from.
    std::vector<std::pair<fs::path, fs::path>> Placements(const fs::path& dest) const {
        const Script s = DistributionScript();
        // The source comes first in each pair, the target second. The name may differ between the
        // two, as an entry has a srcName and a dstName.
        std::vector<std::pair<fs::path, fs::path>> out;
        for (const FileEntry& f : s.files)
            out.push_back({dist_ / s.SrcDir(f.srcDir)->path / f.srcName,
                           dest / s.DstDir(f.dstDir)->path / f.dstName});
        return out;
    }

    // The same folder that Environment passes as HOME, so what the child writes below data and
    // config is found from here.
    fs::path MenuRoot() const { return work_ / "home"; }

    // Good for one call in a test: a second one would meet the files of the first, and fs::copy
    // throws on existing files unless told otherwise.
    fs::path CopyOfDistribution() const {
        const fs::path copy = work_ / "dist";
        fs::copy(dist_, copy, fs::copy_options::recursive);
        return copy;
    }

    // Set before the first test of the suite and deleted after the last, so a test may read it but
    // must not replace it.
    static fs::path* suiteDir_;
    fs::path work_;
    fs::path dist_;
};

fs::path* SetupInstall::suiteDir_ = nullptr;

// Follows one installation from start to end beside a file of the user's. Since the listing
// afterwards must equal the one taken before, the uninstall also has to remove the record and the
// .ver files that setup added.
TEST_F(SetupInstall, EveryFileMenusCxtoolAndUninstall) {
    const fs::path dest = work_ / "dest";
    fs::create_directories(dest);
    Write(dest / "mine.txt", "the user's own file\n");
    const std::set<std::string> before = Listing(dest);

    const RunResult r = Install(dist_, dest);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Cantabrix Professional has been installed successfully and added to "
                            "the Program Manager."),
              std::string::npos)
        << r.output;
    for (const auto& [source, target] : Placements(dest)) {
        SCOPED_TRACE(target.string());
        // Has to come before the comparison of contents, in which two files that cannot be read
        // would count as equal.
        ASSERT_TRUE(fs::is_regular_file(target));
        EXPECT_EQ(Read(target), Read(source));
        // The mode has to be carried over too, or an installed program might not be executable.
        EXPECT_EQ(fs::status(target).permissions(), fs::status(source).permissions());
        if (fs::exists(source.string() + ".ver")) {
            EXPECT_EQ(Read(target.string() + ".ver"), Read(source.string() + ".ver"));
        }
    }

    // The group: a submenu with its title and one entry per item.
    const fs::path data = MenuRoot() / "data", config = MenuRoot() / "config";
    const std::string menu = Read(config / "menus/applications-merged/cantabrix-professional.menu");
    EXPECT_NE(menu.find("<Name>Cantabrix Professional</Name>"), std::string::npos) << menu;
    EXPECT_NE(menu.find("<Category>X-cantabrix-professional</Category>"), std::string::npos);
    EXPECT_NE(Read(data / "desktop-directories/cantabrix-professional.directory")
                  .find("Name=Cantabrix Professional\n"),
              std::string::npos);
    const std::string program = Read(data / "applications/cantabrix-professional-1.desktop");
    EXPECT_NE(program.find("Name=Cantabrix Professional\n"), std::string::npos) << program;
    // Exec holds a command line, so the path stands in quotes; Icon holds a single value and takes
    // the path as it is.
    EXPECT_NE(program.find("Exec=\"" + (dest / "cxseq").string() + "\"\n"), std::string::npos)
        << program;
    EXPECT_NE(program.find("Icon=" + (dest / "icons/cantabrix.svg").string() + "\n"),
              std::string::npos);
    EXPECT_NE(program.find("Categories=X-cantabrix-professional;\n"), std::string::npos);
    const std::string help = Read(data / "applications/cantabrix-professional-2.desktop");
    EXPECT_NE(help.find("Name=Cantabrix Professional Help\n"), std::string::npos) << help;
    EXPECT_NE(help.find("Exec=xdg-open \"" + (dest / "help/index.htm").string() + "\"\n"),
              std::string::npos)
        << help;

    // The installed command line tool works from where it was put.
    const std::string song = std::string(CX_FIXTURE_DIR) + "/smf/chords-three-tracks.mid";
    const RunResult info = Spawn({(dest / "cxtool").string(), "info", song}, Environment(), {});
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("track"), std::string::npos) << info.output;

    const RunResult u = Uninstall(dest);
    EXPECT_EQ(u.status, 0) << u.output;
    EXPECT_EQ(Listing(dest), before);
    EXPECT_EQ(Listing(MenuRoot() / "data" / "applications"), std::set<std::string>{});
    EXPECT_FALSE(fs::exists(config / "menus/applications-merged/cantabrix-professional.menu"));
}

// The destination, the folders made on the way to it and the menu folders made for the entries
// all go; a folder above that held something before stays.
TEST_F(SetupInstall, UninstallRemovesTheFoldersItMade) {
    fs::create_directories(work_ / "kept");
    // "kept" exists before the install while "made" and "here" do not, so setup has to note both
    // of them as its own.
    const fs::path dest = work_ / "kept" / "made" / "here";
    ASSERT_EQ(Install(dist_, dest).status, 0);
    // Without this, the check for an empty menu root at the end would also pass if no entry had
    // ever been written.
    ASSERT_TRUE(fs::exists(MenuRoot() / "data" / "applications"));
    const RunResult u = Uninstall(dest);
    EXPECT_EQ(u.status, 0) << u.output;
    EXPECT_FALSE(fs::exists(work_ / "kept" / "made"));
    EXPECT_TRUE(fs::exists(work_ / "kept"));
    EXPECT_EQ(Listing(MenuRoot()), std::set<std::string>{});
}

// The space the script asks for is what its files take, so the check can fire.
TEST_F(SetupInstall, TheScriptAsksForTheSpaceItsFilesTake) {
    const Script script = DistributionScript();
    uintmax_t bytes = 0;
    // Only the sources are measured, so the folder given to Placements makes no difference.
    for (const auto& [source, target] : Placements(work_)) bytes += fs::file_size(source);
    // The division rounds down: 2500 bytes count as 2K. The script's figure may be larger than the
    // sum but not smaller.
    EXPECT_GE(static_cast<uintmax_t>(script.spaceNeeded), bytes / 1024);
    EXPECT_EQ(Read(dist_ / "SETUP.INF").find("@"), std::string::npos);

    const fs::path dist = CopyOfDistribution();
    std::string text = Read(dist / "SETUP.INF");
    // The script's lines end in CR LF, and the text searched for has to include both for the
    // replacement to keep the line's form.
    const std::string line = "SpaceNeeded=" + std::to_string(script.spaceNeeded) + "\r\n";
    ASSERT_NE(text.find(line), std::string::npos);
    // 900000000K is about 858 GiB. The refusal comes only while the drive has less than that free.
    text.replace(text.find(line), line.size(), "SpaceNeeded=900000000\r\n");
    Write(dist / "SETUP.INF", text);
    const RunResult r = Install(dist, work_ / "dest");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("K of free disk space. Cantabrix Professional requires a minimum of "
                            "900000000K. Please select another drive."),
              std::string::npos)
        << r.output;
    // The space is checked before the destination is created, so a refusal leaves no folder
    // behind.
    EXPECT_FALSE(fs::exists(work_ / "dest"));
}

// A file of the user's where one is to go is neither replaced nor, later, removed.
TEST_F(SetupInstall, AFileOfTheUsersIsNeitherReplacedNorRemoved) {
    const fs::path dest = work_ / "dest";
    fs::create_directories(dest / "help");
    Write(dest / "cxtool", "the user's own cxtool\n");
    Write(dest / "help" / "keys.htm", "the user's own key list\n");
    const std::set<std::string> before = Listing(dest);
    const RunResult r = Install(dist_, dest);
    // Status 2 means installed with files passed over: the user's two files stay, and the rest is
    // put in place around them.
    EXPECT_EQ(r.status, 2) << r.output;
    for (const char* name : {"cxtool", "help/keys.htm"}) {
        EXPECT_NE(
            r.output.find("The following file is already there, and Setup did not install "
                          "it:\n" +
                          (dest / name).string() + "\nNot installed: the file is left as it is."),
            std::string::npos)
            << r.output;
    }
    EXPECT_EQ(Read(dest / "cxtool"), "the user's own cxtool\n");
    EXPECT_EQ(Read(dest / "help" / "keys.htm"), "the user's own key list\n");
    EXPECT_TRUE(fs::is_regular_file(dest / "cxseq"));
    EXPECT_TRUE(fs::is_regular_file(dest / "settings.ini"));

    // Installing again replaces what the first install wrote without a question.
    const RunResult again = Install(dist_, dest);
    // Still 2, because the same two files are passed over again. That cxseq is not mentioned shows
    // it was recognized as setup's own and replaced without a question.
    EXPECT_EQ(again.status, 2) << again.output;
    EXPECT_EQ(again.output.find((dest / "cxseq").string()), std::string::npos) << again.output;

    const RunResult u = Uninstall(dest);
    EXPECT_EQ(u.status, 0) << u.output;
    EXPECT_EQ(Listing(dest), before);
    EXPECT_EQ(Read(dest / "cxtool"), "the user's own cxtool\n");
}

// An uninstall resolves each path as the install did: nothing is removed through a link out of
// the destination, whatever the record says, nor a file that is no longer what was installed.
TEST_F(SetupInstall, UninstallLeavesWhatLiesBehindALinkOrWasChanged) {
    const fs::path dest = work_ / "dest", mine = work_ / "mine";
    ASSERT_EQ(Install(dist_, dest).status, 0);
    // The help folder becomes a link to a folder of the user's with files of the same names.
    fs::create_directories(mine);
    // The copies have the names and contents of the installed files, so neither size nor digest
    // tells them apart. What must stop the removal is the link on the way to them.
    for (const auto& e : fs::directory_iterator(dest / "help"))
        fs::copy_file(e.path(), mine / e.path().filename());
    fs::remove_all(dest / "help");
    fs::create_directory_symlink(mine, dest / "help");
    // A forged record names a file behind another link, with its right size and digest.
    fs::create_directories(work_ / "secret");
    Write(work_ / "secret" / "notes.txt", "the user's notes\n");
    fs::create_directory_symlink(work_ / "secret", dest / "link");
    const std::string notes = Read(work_ / "secret" / "notes.txt");
    {
        // Adds to the end of the genuine record. The notes are 17 bytes long, so the second line
        // holds sum, 17, the digest and the path, with tabs between. The stream is closed at the
        // end of the block, which writes the lines out before the uninstall reads them.
        std::ofstream record(dest / kManifestName, std::ios::app);
        record << "file\tlink/notes.txt\nsum\t" << notes.size() << "\t"
               << Sha256Hex(notes.data(), notes.size()) << "\tlink/notes.txt\n";
    }
    // An installed file the user has changed since.
    Write(dest / "cxtool", "changed by the user\n");

    const RunResult u = Uninstall(dest);
    // Status 2 and not 0, since files named in the record were left where they are.
    EXPECT_EQ(u.status, 2) << u.output;
    const std::set<std::string> mineAfter = Listing(mine);
    EXPECT_TRUE(mineAfter.count("index.htm") && mineAfter.count("keys.htm"))
        << testing::PrintToString(mineAfter);
    EXPECT_EQ(Read(work_ / "secret" / "notes.txt"), notes);
    EXPECT_EQ(Read(dest / "cxtool"), "changed by the user\n");
    for (const std::string& said :
         {(dest / "help/index.htm").string() +
              ": its folder leads out of the destination through a symbolic link; left alone.",
          (dest / "link/notes.txt").string() +
              ": its folder leads out of the destination through a symbolic link; left alone.",
          (dest / "cxtool").string() + ": changed since Setup installed it; left alone."})
        EXPECT_NE(u.output.find(said), std::string::npos) << said << "\n" << u.output;
    // What was still the installation's is gone.
    EXPECT_FALSE(fs::exists(dest / "cxseq"));
    // A folder goes as well once the files setup put in it are removed.
    EXPECT_FALSE(fs::exists(dest / "icons"));
}

// The distribution's own files only: a link in it is not followed to what it points at.
TEST_F(SetupInstall, SymbolicLinksInTheDistributionAreRefused) {
    Write(work_ / "secret.txt", "not for the destination\n");
    fs::create_directories(work_ / "elsewhere");
    Write(work_ / "elsewhere" / "index.htm", "not for the destination\n");
    const struct {
        const char* name;
        const char* replaced;  // in the distribution
        fs::path target;
        // The line of SETUP.INF that the message has to name. Adding or removing a line above it
        // in the script shifts this number.
        int line;
    } cases[] = {
        {"file", "program/cxtool", work_ / "secret.txt", 28},
        {"folder", "help", work_ / "elsewhere", 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dist = work_ / (std::string("dist-") + c.name);
        fs::copy(dist_, dist, fs::copy_options::recursive);
        // remove_all takes a single file as well as a whole folder, so both cases share this step.
        fs::remove_all(dist / c.replaced);
        fs::create_symlink(c.target, dist / c.replaced);
        const fs::path dest = work_ / (std::string("dest-") + c.name);
        const RunResult r = Install(dist, dest);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("SETUP.INF line " + std::to_string(c.line) + ": the file "),
                  std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find(" is a symbolic link or lies behind one; Setup copies only the "
                                "distribution's own files."),
                  std::string::npos)
            << r.output;
        // The iterator throws when the folder is missing, so this relies on setup having created
        // the destination before it met the link.
        for (const auto& e : fs::recursive_directory_iterator(dest)) {
            if (e.is_regular_file()) {
                // Both link targets hold this same text, so one comparison finds either of them,
                // under whatever name it might have been copied.
                EXPECT_NE(Read(e.path()), "not for the destination\n") << e.path();
            }
        }
    }
}

// Each row installs the original, then a copy in which only cxtool's record and date are set. The
// first two rows set version against date to show that the version wins. The type row needs a
// version no lower than the distribution's and the same language and code page, because those
// reasons are named before the type; it has to follow when the distribution's record changes.
TEST_F(SetupInstall, VersionDecisions) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        // A null pointer stands for the distribution's own record, which makes the versions equal
        // and leaves the decision to the date.
        const char* record;  // the new cxtool's version record
        int days;            // the new cxtool's date against the installed one
        bool installed;
        // What setup must print about cxtool; with an empty text the output is not searched for a
        // refusal.
        const char* says;
    } const cases[] = {
        {"older version", "FileVersion=0.0.1\nFileType=program\nLanguage=en\nCodePage=UTF-8\n", 10,
         false, "The file being installed is older than the existing file."},
        {"newer version, older date",
         "FileVersion=9.0\nFileType=program\nLanguage=en\nCodePage=UTF-8\n", -10, true, ""},
        {"same version, older date", nullptr, -10, false,
         "The file being installed is older than the existing file."},
        {"same version, same date", nullptr, 0, true, ""},
        {"same version, newer date", nullptr, 10, true, ""},
        {"different type", "FileVersion=0.1.0\nFileType=library\nLanguage=en\nCodePage=UTF-8\n", 10,
         false, "Existing and new files are different types."},
    };
    const fs::path dist = CopyOfDistribution();
    const fs::path tool = dist / "program/cxtool";
    const std::string record = Read(tool.string() + ".ver");
    // Taken from the shared distribution, the one installed first in each round, so that the days
    // in the table count from the installed file's date.
    const auto when = fs::last_write_time(dist_ / "program/cxtool");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each row, dest1, dest2 and so on, so that no decision depends on what
        // an earlier row left installed.
        const fs::path dest = work_ / ("dest" + std::to_string(++n));
        ASSERT_EQ(Install(dist_, dest).status, 0);
        Write(tool.string() + ".ver", c.record ? c.record : record);
        fs::last_write_time(tool, when + std::chrono::hours(24 * c.days));
        const RunResult r = Install(dist, dest);
        EXPECT_EQ(r.status, c.installed ? 0 : 2) << r.output;
        // The date shows which cxtool is in place, as setup carries the source's date over. For 10
        // days and a refusal it must still be the original date. In the row with 0 days both dates
        // are the same, and only the status tells.
        EXPECT_EQ(fs::last_write_time(dest / "cxtool"),
                  c.installed ? fs::last_write_time(tool) : when);
        if (*c.says) {
            EXPECT_NE(r.output.find("Setup cannot install the following file:\n" +
                                    (dest / "cxtool").string() + "\n" + c.says),
                      std::string::npos)
                << r.output;
        }
        // Everything else was installed again.
        EXPECT_NE(r.output.find("has been installed successfully"), std::string::npos);
    }
}

TEST_F(SetupInstall, ReadOnlyDestination) {
    // The unprivileged user cannot write where root can; as a user, the folder's mode says it.
    const bool root = geteuid() == 0;
    ChildLimits limits;
    // Root is not held back by the folder's mode, so the child has to become another user. A test
    // run as an ordinary user could not switch and has no need to.
    limits.asNobody = root;
    struct Case {
        const char* name;
        bool subfolders;  // the tree already there: the first file is what fails
        const char* says;
    } const cases[] = {
        {"empty", false, "/help directory cannot be created."},
        {"tree there", true, "The new file could not be created on the destination drive."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dest = work_ / c.name;
        fs::create_directories(dest);
        if (c.subfolders)
            for (const char* d : {"help", "icons", "desktop"}) fs::create_directories(dest / d);
        const std::set<std::string> before = Listing(dest);
        // The mode is taken away only after the tree has been made and listed, as making folders
        // here needs the right to write.
        fs::permissions(dest, fs::perms(0555));
        const RunResult r = Install(dist_, dest, limits);
        // Given back at once, before any check, so that the suite's clean-up can remove the
        // folder.
        fs::permissions(dest, fs::perms(0755));
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        // Nothing may be left behind, not even the record setup keeps of its work.
        EXPECT_EQ(Listing(dest), before);
    }
}

TEST_F(SetupInstall, FullDestinationLeavesOnlyWhatTheRecordNames) {
    const fs::path dest = work_ / "dest";
    // The sequencer is larger than this; setup, which comes before it, is smaller.
    ChildLimits limits;
    // 921600 bytes for any one file. Setup ignores SIGXFSZ, so a write beyond the limit fails with
    // an error it can report as lack of space, and the process is not ended by the signal.
    limits.fileSize = 900 * 1024;
    const RunResult r = Install(dist_, dest, limits);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Insufficient space on destination drive."), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Cantabrix Professional has not been successfully installed."),
              std::string::npos);
    // The record does not list itself, so its own name is put in by hand.
    std::set<std::string> named = {std::string(kManifestName)};
    std::istringstream manifest(Read(dest / kManifestName));
    for (std::string line; std::getline(manifest, line);) {
        const size_t tab = line.find('\t');
        // The word before the first tab tells the kind: "file", a tab and "help/keys.htm" gives
        // "help/keys.htm", and "dir", a tab and "help" gives "help/", the form Listing uses. Other
        // kinds, such as "sum", are passed over, and so is ".", the destination itself, which
        // Listing leaves out.
        if (line.compare(0, tab, "file") == 0) named.insert(line.substr(tab + 1));
        if (line.compare(0, tab, "dir") == 0 && line.substr(tab + 1) != ".")
            named.insert(line.substr(tab + 1) + "/");
    }
    // Checked in one direction only: what is on disk must be named, while the record may name
    // something that is not there.
    for (const std::string& name : Listing(dest)) EXPECT_TRUE(named.count(name)) << name;
    // The record of an install that broke off has to be enough to remove it all, the destination
    // included.
    EXPECT_EQ(Uninstall(dest).status, 0);
    EXPECT_FALSE(fs::exists(dest));
}

TEST_F(SetupInstall, RefusedScriptsNameTheirLine) {
    const fs::path dist = CopyOfDistribution();
    std::string script = Read(dist / "SETUP.INF");
    const std::string from = "4=desktop\r\n";
    script.replace(script.find(from), from.size(), "4=desktop/../../outside\r\n");
    Write(dist / "SETUP.INF", script);
    const RunResult r = Install(dist, work_ / "dest");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("SETUP.INF line 23: the line names the path \"desktop/../../outside\""),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(fs::exists(work_ / "dest"));
    EXPECT_FALSE(fs::exists(work_ / "outside"));

    // The same copy now serves for the second case, a distribution without any script.
    fs::remove(dist / "SETUP.INF");
    const RunResult missing = Install(dist, work_ / "dest");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(
        missing.output.find("The " + (dist / "SETUP.INF").string() +
                            " file cannot be found. Please verify the distribution diskette."),
        std::string::npos)
        << missing.output;
}

TEST_F(SetupInstall, SymbolicLinkOutOfTheDestinationIsRefused) {
    const fs::path dest = work_ / "dest", outside = work_ / "outside";
    fs::create_directories(dest);
    fs::create_directories(outside);
    // The link stands where setup would make its own help folder. It points to an existing folder,
    // so writing through it would succeed if setup did not look at where the path leads.
    fs::create_directory_symlink(outside, dest / "help");
    const RunResult r = Install(dist_, dest);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("line 21: the directory " + (dest / "help").string() +
                            " leads out of the destination through a symbolic link."),
              std::string::npos)
        << r.output;
    // The message alone would not show that setup stopped in time; the folder behind the link has
    // to be untouched as well.
    EXPECT_TRUE(fs::is_empty(outside));
}

}  // namespace
}  // namespace cxsetup
