/*
 * Carries out an installation from the script to the menus, asking the user through SetupHost
 * wherever a choice is needed. RunSetup makes a Run, and its Go takes the steps in a fixed order
 * because they build on stored results: root_ leads to script_, script_ to dest_, and dest_ to
 * manifest_. CreateTree and Attempt tell the manifest about subfolders and files before making
 * them, and a file is marked as installed after its copy is complete. Run itself removes nothing
 * when it stops early, so the manifest is what describes a partial installation.
 */
#include "setup/core/installer.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "setup/core/fs.h"
#include "setup/core/manifest.h"
#include "setup/core/menus.h"
#include "setup/core/messages.h"
#include "setup/core/versions.h"

namespace cxsetup {

namespace {

// An empty root would come out as "/", which is why Go tests sourceRoot for emptiness before
// calling this.
std::string WithSlash(std::string root) {
    if (root.empty() || root.back() != '/') root += '/';
    return root;
}

// Gives the name under which the manifest knows a file. "." is left out, so a file at the top is
// "a.txt" and not "./a.txt"; AddFile, AddInstalled and Installed must be given the same spelling.
std::string RelativeTo(const std::string& dir, const std::string& name) {
    return dir == "." ? name : dir + "/" + name;
}

// The state of a single run. It keeps references to the host and the options, so both must outlive
// it, and manifest_ stays null until CreateTree has made the destination.
class Run {
  public:
    Run(SetupHost& host, const SetupOptions& options) : host_(host), options_(options) {}

    SetupOutcome Go() {
        // Step 1: where the distribution is.
        host_.ShowInitializing(true);
        root_ = options_.sourceRoot.empty() ? ProgramFolder() : WithSlash(options_.sourceRoot);
        // Step 2: the version checks read the running programs' mappings under /proc and the
        // files beside this program; without them nothing can be decided.
        if (root_.empty() || !Exists("/proc/self/maps")) {
            host_.ShowInitializing(false);
            host_.ShowMessage(MessageText(kMsgCannotInitialize));
            return outcome_;
        }
        const std::string scriptPath = root_ + options_.scriptName;
        const ScriptResult parsed = ReadScript(scriptPath, script_);
        host_.ShowInitializing(false);
        if (!parsed.ok) {
            // This message is built here because it names the path that was tried; other script
            // errors arrive with finished text.
            if (parsed.message == kMsgScriptNotFound)
                host_.ShowMessage(FormatMessage(kMsgScriptNotFound, scriptPath.c_str()) +
                                  (parsed.line ? "\n" + parsed.text : ""));
            else
                host_.ShowMessage(parsed.text);
            return outcome_;
        }
        // Step 3.
        if (!host_.Welcome(script_)) return outcome_;
        // Step 5.
        if (!Destination()) return outcome_;
        // Step 6.
        // Relative names the user types later (a disk's root) start from the destination.
        if (chdir(dest_.c_str()) != 0) return Failed();
        host_.ShowProgress(true);
        // Destination returns true just when CreateTree did, so the pointer is set here.
        Manifest& manifest = *manifest_;
        if (!CopyFiles(manifest)) return Failed();
        // Menus that fail do not undo the installation; the result merely selects the other
        // closing message.
        const bool group = Group(manifest);
        host_.ShowProgress(false);
        outcome_.closing = group ? kMsgInstalled : kMsgInstalledNoIcons;
        host_.Closing(outcome_.closing);
        return outcome_;
    }

  private:
    // For failures after the destination stands. The earlier returns in Go leave the outcome's
    // closing value alone and do not call Closing.
    SetupOutcome Failed() {
        host_.ShowProgress(false);
        outcome_.closing = kMsgNotInstalled;
        host_.Closing(outcome_.closing);
        return outcome_;
    }

    bool Destination() {
        // A destination from the options goes before the script's default. Either one is just a
        // proposal, since the host is still asked.
        std::string preset = options_.destination
                                 ? *options_.destination
                                 : ExpandDefDir(script_.defDir, std::getenv("HOME"), options_.root);
        for (;;) {
            const std::optional<std::string> entry = host_.AskDestination(script_, preset);
            if (!entry) return false;
            // The user's own text becomes the next proposal, so a refused entry can be corrected
            // instead of typed again.
            preset = *entry;
            dest_ = FullPath(*entry);
            outcome_.destination = dest_;
            if (dest_.find_first_of("\n\t") != std::string::npos) {
                host_.ShowMessage(FormatMessage(kMsgCannotCreateDir, dest_.c_str()));
                continue;
            }
            std::string mount;
            const long free = FreeKilobytes(dest_, &mount);
            // FreeKilobytes gives -1 when it cannot tell, and the installation then goes on.
            // Exactly the needed amount is enough.
            if (free >= 0 && free < script_.spaceNeeded) {
                host_.ShowMessage(
                    FormatMessage(kMsgNoSpace, (mount + ":").c_str(), free, script_.spaceNeeded));
                continue;
            }
            // From here there is no second question: a folder that cannot be made ends the run.
            return CreateTree();
        }
    }

    // Returns false so that a caller can report and leave in one statement.
    bool DirFailed(const std::string& path) {
        host_.ShowProgress(false);
        host_.ShowMessage(FormatMessage(kMsgCannotCreateDir, path.c_str()));
        return false;
    }

    bool CreateTree() {
        // One step for the destination and one for each folder of the script. With 3 folders the
        // total is 4: progress is 1 after the destination and i + 2 after folder i, so the last
        // one reaches 4.
        const int total = static_cast<int>(script_.dstDirs.size()) + 1;
        if (script_.showSubDirCreateStats) {
            host_.SetProgressText(kCreatingTreeText, "");
            host_.SetProgress(0, total);
            host_.ShowProgress(true);
        }
        // The folders above the destination are made too, so that a default a few levels
        // below the home folder works on a fresh account; only the destination and what is
        // below it belong to the installation.
        bool created = false;
        std::vector<std::string> madeAbove;
        if (!Exists(dest_)) {
            const std::string above = dest_.substr(0, dest_.rfind('/'));
            for (size_t at = 1; at <= above.size(); ++at) {
                // Stops at each slash and at the end. For the parent path "/home/u/opt" the parts
                // are "/home", "/home/u" and "/home/u/opt". Starting at 1 skips the root, and a
                // destination right under "/" has an empty parent path, so the loop does not run.
                if (at != above.size() && above[at] != '/') continue;
                const std::string part = above.substr(0, at);
                bool made = false;
                if (EnterOrCreateDir(part, &made) != 0) return DirFailed(part);
                // Folders that were already there are not noted, so the record does not claim
                // them.
                if (made) madeAbove.push_back(part);
            }
        }
        if (EnterOrCreateDir(dest_, &created) != 0) return DirFailed(dest_);
        manifest_ = std::make_unique<Manifest>(dest_);
        // The record lives in the destination, so the folders above it are named once it is
        // there; an uninstall removes them when they are empty.
        for (const std::string& made : madeAbove)
            if (manifest_->AddAboveDir(made) != 0) return DirFailed(dest_);
        // A destination that existed before is not recorded as part of the installation. This has
        // to come before the loop, which uses created again for the subfolders.
        if (created && manifest_->AddDir(".") != 0) return DirFailed(dest_);
        host_.SetProgress(1, total);
        for (size_t i = 0; i < script_.dstDirs.size(); ++i) {
            const DirEntry& d = script_.dstDirs[i];
            if (d.path != ".") {
                // Each level of the path on its own, so that none is reached through a link
                // that leads out of the destination.
                for (size_t at = 0; at <= d.path.size(); ++at) {
                    // For "a/b" this lets through "a" and then "a/b", so a parent is made and
                    // checked before its child.
                    if (at != d.path.size() && d.path[at] != '/') continue;
                    const std::string relative = d.path.substr(0, at);
                    const std::string path = JoinDir(dest_, relative);
                    if (script_.showSubDirCreateStats)
                        host_.SetProgressText(kCreatingTreeText, path);
                    // Recorded before it is made: a run that stops in between leaves a record
                    // without a folder, not a folder without a record. A folder that exists
                    // already is not added.
                    if (!Exists(path) && manifest_->AddDir(relative) != 0) return DirFailed(path);
                    if (EnterOrCreateDir(path, &created) != 0) return DirFailed(path);
                    // This must come before the next level, because mkdir below a link that leads
                    // outside would already have made a folder there.
                    if (!ResolvesInside(dest_, path)) {
                        host_.ShowProgress(false);
                        host_.ShowMessage(options_.scriptName + " line " + std::to_string(d.line) +
                                          ": the directory " + path +
                                          " leads out of the destination through a symbolic link.");
                        return false;
                    }
                }
            }
            host_.SetProgress(static_cast<int>(i) + 2, total);
        }
        if (script_.showSubDirCreateStats) host_.ShowProgress(false);
        return true;
    }

    // Skipped counts the file and goes on with the next; Stop ends the whole copying.
    enum class FileEnd { Installed, Skipped, Stop };

    // Abort chosen: it stops copying once confirmed.
    bool AbortConfirmed() { return host_.ConfirmCancel(); }

    CopyResult Attempt(Manifest& manifest, const std::string& source, const std::string& target,
                       const std::string& relative) {
        // The name goes into the manifest before the copy and is marked as installed after it. An
        // interrupted copy is therefore known to the manifest but not taken for a finished file.
        if (const int err = manifest.AddFile(relative))
            return {false, false, CreateErrorMessage(err)};
        CopyResult r = CopyFile(source, target);
        if (!r.ok) return r;
        if (const int err = manifest.AddInstalled(relative))
            return {false, false, CreateErrorMessage(err)};
        // The version record beside a source file is copied with it, in the same two manifest
        // steps. By then the file itself is in place and marked, even if its record fails.
        const std::string sidecar = source + kVersionSuffix;
        if (!Exists(sidecar)) return r;
        if (const int err = manifest.AddFile(relative + kVersionSuffix))
            return {false, false, CreateErrorMessage(err)};
        r = CopyFile(sidecar, target + kVersionSuffix);
        // Turned into an ordinary error, so InstallOne offers the error choices and does not ask
        // for another disk.
        if (r.sourceUnreadable) return {false, false, kMsgSourceUnreadable};
        if (!r.ok) return r;
        if (const int err = manifest.AddInstalled(relative + kVersionSuffix))
            return {false, false, CreateErrorMessage(err)};
        return r;
    }

    // Loops until the file is installed, skipped or the run is stopped. A continue begins again
    // with the first check, because a new disk root or a pause at a question may have changed what
    // the earlier checks found.
    FileEnd InstallOne(Manifest& manifest, FileEntry& f) {
        const DirEntry& dstDir = *script_.DstDir(f.dstDir);
        const std::string dir = JoinDir(dest_, dstDir.path);
        const std::string target = dir + "/" + f.dstName;
        const std::string relative = RelativeTo(dstDir.path, f.dstName);
        if (dir.size() > kPathLimit) {
            host_.ShowMessage(options_.scriptName + " line " + std::to_string(f.line) +
                              ": the directory " + dir + " is longer than " +
                              std::to_string(kPathLimit) + " characters.");
            return FileEnd::Stop;
        }
        // CreateTree checked the folders when it made them. Asking again right before the copy
        // catches one that has been replaced by a link since.
        if (!ResolvesInside(dest_, dir)) {
            host_.ShowMessage(options_.scriptName + " line " + std::to_string(f.line) +
                              ": the directory " + dir + " leads out of the destination.");
            return FileEnd::Stop;
        }
        // Consent the user has given. Both live outside the loop, so a retry after an error or a
        // disk change does not repeat a question already answered.
        bool force = false, replace = false;
        for (;;) {
            // Built anew on each pass, since AskDisk may have changed root_.
            const std::string srcDir = JoinDir(root_, script_.SrcDir(f.srcDir)->path);
            const std::string src = JoinDir(srcDir, f.srcName);
            // A running program holds the installed file.
            while (Exists(target) && FileInUse(target)) {
                const Age age = CompareAge(src, target);
                // A source that is no improvement is passed over without a question. Otherwise the
                // user is asked, and an answer other than Skip or a confirmed Abort tests the
                // target again, so closing the program lets the copy go on.
                if (age == Age::Equal || age == Age::Older) return FileEnd::Skipped;
                const InUseChoice c = host_.AskInUse(target);
                if (c == InUseChoice::Skip) return FileEnd::Skipped;
                if (c == InUseChoice::Abort && AbortConfirmed()) return FileEnd::Stop;
            }
            if (!Exists(src) && AskDisk(f)) continue;
            // Reached without a file when the disk request was given up. If the file has turned up
            // meanwhile, the copy goes on.
            if (!Exists(src)) return FileEnd::Stop;
            if (ThroughLink(f, srcDir, src)) return FileEnd::Stop;
            if (!replace) {
                if (const std::string foreign = NotInstalledHere(manifest, src, target, relative);
                    !foreign.empty()) {
                    const ReplaceChoice c = host_.AskReplace(foreign);
                    if (c == ReplaceChoice::Skip) return FileEnd::Skipped;
                    if (c == ReplaceChoice::Abort) {
                        if (AbortConfirmed()) return FileEnd::Stop;
                        // An Abort that is not confirmed starts the pass again, which leads back
                        // to the same question.
                        continue;
                    }
                    replace = true;
                }
            }
            if (!force) {
                // Decided from the version records of both files and from their ages; a verdict
                // against installing becomes a question, not a refusal.
                const VersionVerdict v = DecideVersion(
                    ReadVersionRecord(src), ReadVersionRecord(target), CompareAge(src, target));
                if (!v.install) {
                    const VersionChoice c = host_.AskVersion(target, v.message);
                    if (c == VersionChoice::Skip) return FileEnd::Skipped;
                    if (c == VersionChoice::Abort) {
                        if (AbortConfirmed()) return FileEnd::Stop;
                        continue;
                    }
                    force = true;
                }
            }
            const CopyResult r = Attempt(manifest, src, target, relative);
            if (r.ok) {
                // Set on success alone. f refers into script_, so the script later handed to
                // WriteMenus carries the folder.
                f.installedDir = dir;
                return FileEnd::Installed;
            }
            if (r.sourceUnreadable) {
                // A source that fails while being read is handled like a missing one: another root
                // may be given and the file is tried from the start.
                if (AskDisk(f)) continue;
                return FileEnd::Stop;
            }
            // The in-use message has a place for the file's name; the others do not, so the name
            // goes on a line above.
            const std::string text = r.message == kMsgInUse
                                         ? FormatMessage(kMsgInUse, target.c_str())
                                         : target + "\n" + MessageText(r.message);
            const ErrorChoice c = host_.AskError(text);
            if (c == ErrorChoice::Ignore) return FileEnd::Skipped;
            // Abort takes effect here without a confirmation, unlike at the questions above. An
            // answer that is neither Ignore nor Abort runs the loop again as a retry.
            if (c == ErrorChoice::Abort) return FileEnd::Stop;
        }
    }

    // Only the distribution's own files are copied: a link in it could lead to any file of
    // this machine, which would then be installed for everyone to read.
    bool ThroughLink(const FileEntry& f, const std::string& srcDir, const std::string& src) {
        // The link tests see just the last part of a path, so the source folder is resolved as
        // well to catch a link higher up.
        if (!IsSymbolicLink(src) && !IsSymbolicLink(src + kVersionSuffix) &&
            ResolvesInside(root_, srcDir))
            return false;
        host_.ShowMessage(options_.scriptName + " line " + std::to_string(f.line) + ": the file " +
                          src +
                          " is a symbolic link or lies behind one; Setup copies only the "
                          "distribution's own files.");
        return true;
    }

    // The file, or its version record, that is already where this entry goes and that no
    // install into this destination wrote (or that has changed since); empty when there is
    // none.
    std::string NotInstalledHere(const Manifest& manifest, const std::string& src,
                                 const std::string& target, const std::string& relative) const {
        // A marked file may be replaced without a question, which lets a repeated installation run
        // through.
        if (Exists(target) && !manifest.Installed(relative)) return target;
        const std::string record = target + kVersionSuffix;
        // An existing record matters only if this source brings its own, because otherwise it
        // would not be overwritten.
        if (Exists(src + kVersionSuffix) && Exists(record) &&
            !manifest.Installed(relative + kVersionSuffix))
            return record;
        return {};
    }

    // The disk request; true when a root to try again from was given.
    bool AskDisk(const FileEntry& f) {
        // Ends with a root or with a confirmed cancel; an unconfirmed one asks for the disk again.
        for (;;) {
            const std::optional<std::string> root =
                host_.AskDisk(script_.Disk(f.disk)->label, root_);
            if (root) {
                // The new root stays in force for the files that follow, until another one is
                // given.
                root_ = WithSlash(*root);
                return true;
            }
            if (AbortConfirmed()) return false;
        }
    }

    bool CopyFiles(Manifest& manifest) {
        const int total = static_cast<int>(script_.files.size());
        for (int i = 0; i < total; ++i) {
            // A reference and not a copy, because InstallOne stores the installed folder in the
            // script's entry.
            FileEntry& f = script_.files[static_cast<size_t>(i)];
            host_.SetProgressText(f.description, "");
            host_.SetProgress(i, total);
            // Cancelling is looked at between files, so a copy under way is finished first.
            if (host_.Cancelled()) return false;
            const FileEnd end = InstallOne(manifest, f);
            if (end == FileEnd::Stop) return false;
            if (end == FileEnd::Skipped) ++outcome_.skipped;
        }
        host_.SetProgress(total, total);
        return true;
    }

    // Passes the steps reported by WriteMenus on to the host's progress display, so that the menu
    // code needs no knowledge of SetupHost.
    class GroupProgress : public MenuProgress {
      public:
        explicit GroupProgress(SetupHost& host) : host_(host) {}
        void Item(int index, int total) override {
            host_.SetProgressText(kAddingGroupText, kAddingIconsText);
            host_.SetProgress(index, total);
        }

      private:
        SetupHost& host_;
    };

    bool Group(Manifest& manifest) {
        host_.SetProgressText(kAddingGroupText, kCreatingGroupText);
        GroupProgress progress(host_);
        // progress lives on this stack frame, so the pointer is good for the length of this call.
        return WriteMenus(script_, MenuPlacesFromEnvironment(options_.root), manifest, &progress);
    }

    SetupHost& host_;
    const SetupOptions& options_;
    SetupOutcome outcome_;
    Script script_;
    // Ends in '/', as ProgramFolder and WithSlash both see to; the script's path is made by plain
    // joining and depends on it.
    std::string root_;
    std::string dest_;
    // Held by pointer because a Manifest needs the destination, which is not known when Run is
    // built.
    std::unique_ptr<Manifest> manifest_;
};

}  // namespace

// The Run lasts for this one call, so host and options need to live no longer than that.
SetupOutcome RunSetup(SetupHost& host, const SetupOptions& options) {
    return Run(host, options).Go();
}

}  // namespace cxsetup
