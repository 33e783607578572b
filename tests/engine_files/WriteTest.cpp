// Sidecar writes: which targets are replaced and how, which are refused, and what a save
// killed part-way leaves.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FileTest.hpp"
#include "files/Files.hpp"

namespace {

using namespace files_test;

// Save and PacketOf set the same single property, so a file written by Save(p, "new") can be
// compared byte for byte with PacketOf("new").
class FileWrite : public FileTest {
  protected:
    void Save(const fs::path& p, const char* label) const {
        TXMPMeta meta;
        meta.SetProperty(kXMP_NS_xmp, "Label", label);
        meta.SerializeToFile(p.c_str());
    }
    static std::string PacketOf(const char* label) {
        TXMPMeta meta;
        meta.SetProperty(kXMP_NS_xmp, "Label", label);
        std::string text;
        meta.SerializeToBuffer(&text);
        return text;
    }
};

TEST_F(FileWrite, Targets) {
    // Giving a file to another owner takes the super user, so without it the owner row is just one
    // more plain replacement.
    const bool root = ::geteuid() == 0;
    const std::string oldBytes = PacketOf("old");
    const std::string newBytes = PacketOf("new");
    struct Case {
        const char* name;
        // Called inside the loop, after the folder has been emptied; building the table touches no
        // file.
        std::function<fs::path()> setUp;  // returns the path given to SerializeToFile
        // An empty path means there is no regular file whose content could be compared.
        fs::path holder;                  // the file that must hold the result
        // When false, the save must throw kXMPErr_FileIO with the target's path in quotes, and the
        // holder must keep its old bytes.
        bool saved;
        // May be null, so it is tested before the call.
        std::function<void()> check;  // anything else that must hold afterwards
    };
    const fs::path sub = dir_ / "sub";
    // 251 + 4 = 255 characters, the usual limit for one file name on Linux. A temporary name made
    // by adding to the target's name would be too long here.
    const std::string longName = std::string(251, 'n') + ".xmp";
    const Case cases[] = {
        {"a regular file keeps its mode",
         [&] {
             Write("plain.xmp", oldBytes);
             // This mode differs from the 0644 a new file commonly gets, so a replacement that
             // does not copy the mode is noticed.
             fs::permissions(dir_ / "plain.xmp", fs::perms(0640));
             return dir_ / "plain.xmp";
         },
         dir_ / "plain.xmp", true,
         [&] { EXPECT_EQ(fs::status(dir_ / "plain.xmp").permissions(), fs::perms(0640)); }},
        {"a link is followed and stays a link",
         [&] {
             Write("real.xmp", oldBytes);
             // A relative link target is resolved from the folder of the link, not from the
             // working directory.
             fs::create_symlink("real.xmp", dir_ / "link.xmp");
             return dir_ / "link.xmp";
         },
         dir_ / "real.xmp", true, [&] { EXPECT_TRUE(fs::is_symlink(dir_ / "link.xmp")); }},
        {"a chain of links to another folder: the file is replaced in its own folder",
         [&] {
             fs::create_directories(sub);
             std::ofstream(sub / "far.xmp", std::ios::binary) << oldBytes;
             fs::create_symlink("sub/far.xmp", dir_ / "hop1.xmp");
             // hop2 leads to hop1 and that to sub/far.xmp. Following one link alone would put a
             // regular file in the place of hop1.
             fs::create_symlink("hop1.xmp", dir_ / "hop2.xmp");
             return dir_ / "hop2.xmp";
         },
         sub / "far.xmp", true,
         [&] {
             // A rename works within one file system, so the temporary file belongs beside the
             // final target; this shows that none stays there.
             EXPECT_EQ(Names(sub), std::vector<std::string>{"far.xmp"});
             EXPECT_TRUE(fs::is_symlink(dir_ / "hop1.xmp") && fs::is_symlink(dir_ / "hop2.xmp"));
         }},
        {"a dangling link makes the file it names",
         [&] {
             fs::create_symlink("absent.xmp", dir_ / "dangling.xmp");
             return dir_ / "dangling.xmp";
         },
         dir_ / "absent.xmp", true, [&] { EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.xmp")); }},
        {"a 255-character name", [&] { return Write(longName, oldBytes); }, dir_ / longName, true,
         nullptr},
        {"a killed save's leftover goes with the next save",
         [&] {
             Write("left.xmp", oldBytes);
             // The leftover lies under the name TempName gives for this target. The name check in
             // the loop below then proves that it has gone.
             Write(vxmp::files::TempName("left.xmp"), "half a packet");
             return dir_ / "left.xmp";
         },
         dir_ / "left.xmp", true, nullptr},
        {"a hard link keeps the old content",
         [&] {
             Write("linked.xmp", oldBytes);
             // Both names share one inode. Replacement by rename gives linked.xmp a new inode,
             // while writing in place would change the content under both names.
             fs::create_hard_link(dir_ / "linked.xmp", dir_ / "other-name.xmp");
             return dir_ / "linked.xmp";
         },
         dir_ / "linked.xmp", true, [&] { EXPECT_EQ(Read(dir_ / "other-name.xmp"), oldBytes); }},
        {"a file of another owner keeps its owner and group (as the super user)",
         [&] {
             Write("owned.xmp", oldBytes);
             if (root) {
                 EXPECT_EQ(::chown((dir_ / "owned.xmp").c_str(), 65534, 65534), 0);
             }
             return dir_ / "owned.xmp";
         },
         dir_ / "owned.xmp", true,
         [&] {
             struct stat st {};
             ASSERT_EQ(::stat((dir_ / "owned.xmp").c_str(), &st), 0);
             if (root) {
                 EXPECT_EQ(st.st_uid, 65534u);
                 EXPECT_EQ(st.st_gid, 65534u);
             }
         }},
        {"a read-only file is refused",
         [&] {
             Write("locked.xmp", oldBytes);
             // The row makes no exception for the super user, whom mode bits do not stop from
             // writing: the refusal must hold there as well.
             fs::permissions(dir_ / "locked.xmp", fs::perms(0444));
             return dir_ / "locked.xmp";
         },
         dir_ / "locked.xmp", false, nullptr},
        {"a folder is refused",
         [&] {
             // The inner folder makes the target non-empty, and its survival shows that nothing
             // was cleared to make room.
             fs::create_directories(dir_ / "folder.xmp" / "inside");
             return dir_ / "folder.xmp";
         },
         fs::path(), false, [&] { EXPECT_TRUE(fs::is_directory(dir_ / "folder.xmp" / "inside")); }},
        {"a link to a folder is refused",
         [&] {
             fs::create_directories(dir_ / "target-folder");
             fs::create_symlink("target-folder", dir_ / "to-folder.xmp");
             return dir_ / "to-folder.xmp";
         },
         fs::path(), false, [&] { EXPECT_TRUE(fs::is_empty(dir_ / "target-folder")); }},
        {"a FIFO is refused",
         [&] {
             ::mkfifo((dir_ / "pipe.xmp").c_str(), 0644);
             // Opening a FIFO for writing normally waits for a reader, so a save that did so
             // without looking at the file type would hang here.
             return dir_ / "pipe.xmp";
         },
         fs::path(), false, [&] { EXPECT_TRUE(fs::is_fifo(dir_ / "pipe.xmp")); }},
        {"a link to a device is refused",
         [&] {
             // The link must be judged by what it leads to. Following it and renaming over the
             // target would, given the rights, put a regular file where the device is.
             fs::create_symlink("/dev/null", dir_ / "null.xmp");
             return dir_ / "null.xmp";
         },
         fs::path(), false, [&] { EXPECT_TRUE(fs::is_symlink(dir_ / "null.xmp")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from an empty folder, so names left by one row cannot hide a fault in
        // the next.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const fs::path target = c.setUp();
        // Taken after the set-up, so the links, the target and any planted leftover count as
        // already present.
        const std::vector<std::string> before = Names(dir_);
        try {
            Save(target, "new");
            // Reached when the save did not throw; a row that expects a refusal fails here.
            EXPECT_TRUE(c.saved) << "accepted";
        } catch (const XMP_Error& e) {
            EXPECT_FALSE(c.saved) << e.GetErrMsg();
            EXPECT_EQ(e.GetID(), kXMPErr_FileIO);
            EXPECT_NE(std::string(e.GetErrMsg()).find("'" + target.string() + "'"),
                      std::string::npos)
                << e.GetErrMsg();
        }
        if (!c.holder.empty()) {
            EXPECT_EQ(Read(c.holder), c.saved ? newBytes : oldBytes);
        }
        // Nothing new in the folder but the file a link named; no temporary file.
        for (const std::string& name : Names(dir_)) {
            EXPECT_TRUE(std::find(before.begin(), before.end(), name) != before.end() ||
                        name == c.holder.filename())
                << name;
            // rfind from position 0 can match at the start alone, so this tests for a prefix. It
            // is needed beside the check above, which lets the planted leftover pass because that
            // name was there before the save.
            EXPECT_NE(name.rfind(".vxmp-", 0), 0u) << name;
        }
        if (c.check) {
            c.check();
        }
    }
}

// A child saves big files over and over and is killed at some point of a save: the target is
// then the old file or a whole new one, and the next save leaves nothing else in the folder.
TEST_F(FileWrite, ASaveKilledPartWay) {
    const std::string old = "old";
    // 16 MiB makes a save long enough for a kill to land inside it. With one letter per content, a
    // mixed or shortened file equals none of the three expected texts.
    const std::string a(16 << 20, 'a');
    const std::string b(16 << 20, 'b');
    const fs::path target = Write("clip.xmp", old);
    for (const vxmp::files::TempFile how :
         {vxmp::files::TempFile::Unnamed, vxmp::files::TempFile::Named}) {
        SCOPED_TRACE(how == vxmp::files::TempFile::Unnamed ? "unnamed" : "named");
        // Uneven delays let the kill fall at different points of the save.
        for (int delayMs : {1, 7, 23, 41, 67, 97}) {
            SCOPED_TRACE(delayMs);
            const pid_t child = ::fork();
            if (child == 0) {
                // The loop has no end of its own: the child stays here until SIGKILL and does not
                // run on into the rest of the test.
                for (int i = 0;; ++i) {
                    // Contents alternate, so each save really changes the file and a half-made
                    // replacement of one by the other could be told apart.
                    vxmp::files::ReplaceFile(target.string(), i % 2 == 0 ? a : b, how);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            // The child has been waited for, so the file no longer changes while it is read. The
            // old text is still possible when the kill came before the first save was complete.
            const std::string now = Read(target);
            EXPECT_TRUE(now == old || now == a || now == b) << now.size() << " bytes";
        }
        // One undisturbed save has to clear away what the killed ones left; it also restores the
        // old text for the round with the other kind of temporary file.
        vxmp::files::ReplaceFile(target.string(), old, how);
        EXPECT_EQ(Names(dir_), std::vector<std::string>{"clip.xmp"});
        EXPECT_EQ(Read(target), old);
    }
}

// The packet goes to the new file as it is made; a serializer that fails after pieces of it
// were written leaves the old file as it was and no new one, with either kind of temporary
// file.
TEST_F(FileWrite, ASaveThatFailsPartWayLeavesTheOldFile) {
    TXMPMeta meta;
    // 3 MiB of text cannot fit the exact length of 4096 bytes asked for below.
    meta.SetProperty(kXMP_NS_xmp, "Label", std::string(3 << 20, 'x').c_str());
    const std::string old = PacketOf("old");
    const fs::path target = Write("clip.xmp", old);
    try {
        meta.SerializeToFile(target.c_str(), kXMP_ExactPacketLength, 4096);
        ADD_FAILURE() << "a 3 MiB packet fitted in 4096 bytes";
    } catch (const XMP_Error& e) {
        EXPECT_EQ(e.GetID(), kXMPErr_BadParam);
        EXPECT_NE(std::string(e.GetErrMsg()).find("'" + target.string() + "'"), std::string::npos)
            << e.GetErrMsg();
    }
    EXPECT_EQ(Read(target), old);
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"clip.xmp"});

    std::size_t handedOn = 0;
    // Hands over one piece of 1 MiB and then throws. The count is raised after the sink has
    // returned, so it covers accepted bytes only.
    const auto failing = [&](const vxmp::files::Sink& sink) {
        const std::string piece(1 << 20, 'p');
        sink(piece);
        handedOn += piece.size();
        throw XMP_Error(kXMPErr_BadValue, "bad value: made to fail");
    };
    // The named kind is asked for because such a file would stay visible in the folder if the
    // failure path did not remove it.
    EXPECT_THROW(vxmp::files::ReplaceFile(target.string(), failing, vxmp::files::TempFile::Named),
                 XMP_Error);
    // Exactly one piece: the serializer ran once and was not started again after its failure.
    EXPECT_EQ(handedOn, std::size_t{1} << 20);
    EXPECT_EQ(Read(target), old);
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"clip.xmp"});
}

// Saves of one file at the same moment all succeed, one after the other, whichever kind of
// temporary file each takes: before, one save removed another's new file on the way to the
// rename, which then failed with "No such file or directory".
TEST_F(FileWrite, SavesAtTheSameMomentAllSucceed) {
    const fs::path target = Write("clip.xmp", PacketOf("old"));
    // Six writers with 40 saves each make 240 saves; even writers use the unnamed kind and odd
    // ones the named, three of each.
    constexpr int kWriters = 6;
    constexpr int kSaves = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        // Writers are processes, so a lock that works within one process would not be enough to
        // keep them apart.
        const pid_t child = ::fork();
        if (child == 0) {
            const auto how =
                w % 2 == 0 ? vxmp::files::TempFile::Unnamed : vxmp::files::TempFile::Named;
            const std::string mine = PacketOf(("writer " + std::to_string(w)).c_str());
            // Travels to the parent as the exit status, which keeps 8 bits; at most 40 failures
            // fit. The child leaves through _exit, so it neither forks further writers nor runs
            // the remaining tests.
            int failed = 0;
            for (int i = 0; i < kSaves; ++i) {
                try {
                    vxmp::files::ReplaceFile(target.string(), mine, how);
                } catch (const XMP_Error&) {
                    ++failed;
                }
            }
            ::_exit(failed);
        }
        children.push_back(child);
    }
    // Waiting starts after all writers have been forked; waiting inside the first loop would run
    // them one by one.
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        // The exit status has a meaning only if the child ended by itself, so one killed by a
        // signal fails here first.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "saves failed in writer " << child;
    }
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"clip.xmp"});
    // Which writer comes last is not fixed, so the check is that the final file is a readable
    // packet with a label.
    TXMPMeta read;
    read.ParseFromFile(target.c_str());
    EXPECT_TRUE(read.DoesPropertyExist(kXMP_NS_xmp, "Label"));
}

// A save with the stamp taken before the read is made only while the file is the one stamped.
TEST_F(FileWrite, AStampedSaveRefusesAChangeItDidNotSee) {
    struct Case {
        const char* name;
        bool startsAbsent;
        std::function<void(const fs::path&)> between;  // what happens after the stamp
        bool saved;
    };
    // The rows change different things: another save puts a new file under the name, while
    // appending one space keeps the inode and alters the size. A stamp made of the inode alone
    // would miss the second.
    const Case cases[] = {
        {"nothing changed", false, [](const fs::path&) {}, true},
        {"still absent", true, [](const fs::path&) {}, true},
        {"another save replaced it", false, [&](const fs::path& p) { Save(p, "other"); }, false},
        {"written in place, same inode", false,
         [&](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::app) << " "; },
         false},
        {"made by another since it was found absent", true,
         [&](const fs::path& p) { Save(p, "other"); }, false},
        {"removed since it was read", false, [](const fs::path& p) { fs::remove(p); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = dir_ / "stamped.xmp";
        // Removing a file that does not exist is no error, so this also works in the first round.
        fs::remove(target);
        if (!c.startsAbsent) {
            Save(target, "old");
        }
        XMP_FileStamp stamp;
        // An absent file can be stamped too: the call succeeds and records that nothing was there.
        TXMPMeta::GetFileStamp(target.c_str(), &stamp);
        EXPECT_EQ(stamp.exists, !c.startsAbsent);
        c.between(target);
        // Read after the other party's change, since a refused save must preserve that newer state
        // and not the one stamped. A missing file counts as empty text.
        const std::string before = fs::exists(target) ? Read(target) : "";
        TXMPMeta mine;
        mine.SetProperty(kXMP_NS_xmp, "Label", "mine");
        try {
            mine.SerializeToFile(target.c_str(), 0, 0, stamp);
            EXPECT_TRUE(c.saved);
        } catch (const XMP_Error& e) {
            EXPECT_FALSE(c.saved) << e.GetErrMsg();
            // A separate id lets callers tell a change made by someone else from a failed write.
            EXPECT_EQ(e.GetID(), kXMPErr_FileChanged);
            EXPECT_NE(std::string(e.GetErrMsg()).find("'" + target.string() + "'"),
                      std::string::npos)
                << e.GetErrMsg();
            EXPECT_EQ(fs::exists(target) ? Read(target) : "", before);
        }
        const std::vector<std::string> names = Names(dir_);
        // The folder is empty when the file was removed in between; otherwise it holds the target
        // and no temporary file.
        EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"stamped.xmp"});
    }
}

}  // namespace
