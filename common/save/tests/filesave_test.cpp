// The save routine keeps the old file on every failure: faults injected at
// each step, and a real full disk where a private tmpfs can be mounted.
#include "as_user.h"
#include "filesave.h"
#include "save_faults.h"
#include "trust.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string self_path;

std::string Read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> Names(const std::string &folder)
{
    return qvtest::FolderNames(folder);
}

class FileSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/filesave-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override
    {
        qvsave::testing::SetFault(nullptr);
        std::system(("rm -rf '" + folder_ + "'").c_str());
    }
    std::string Path(const std::string &name) const { return folder_ + "/" + name; }
    std::string folder_;
};

// A fault at any step of a save: the old file stays byte for byte, no
// temporary file is left, and the result names the step and the reason.
TEST_F(FileSave, AFaultAtAnyStepKeepsTheOldFile)
{
    const std::string path = Path("settings.ini");
    const std::string old = "[A]\r\nx=1\r\nsomething long enough to notice\r\n";
    for (const qvsave::Step step :
         {qvsave::Step::Create, qvsave::Step::Write, qvsave::Step::Sync, qvsave::Step::Replace}) {
        SCOPED_TRACE(static_cast<int>(step));
        Write(path, old);
        qvsave::testing::SetFault([step](qvsave::Step at, const std::string &) { return at == step ? ENOSPC : 0; });
        const qvsave::Result result = qvsave::Save(path, {"[A]\r\n", "x=2\r\n"});
        qvsave::testing::SetFault(nullptr);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.step, step);
        EXPECT_EQ(result.error, ENOSPC);
        EXPECT_EQ(result.Reason(), "No space left on device");
        EXPECT_EQ(Read(path), old);
        EXPECT_EQ(Names(folder_), std::vector<std::string>{"settings.ini"});
    }
    ASSERT_TRUE(qvsave::Save(path, {"[A]\r\n", "x=2\r\n"}));
    EXPECT_EQ(Read(path), "[A]\r\nx=2\r\n");
    EXPECT_EQ(Names(folder_), std::vector<std::string>{"settings.ini"});
}

// A change made to what the caller read replaces the file only while it is
// still that file: another program's write, before the save or while the
// new content is on its way (just before it would take the old one's place),
// a file put in its place, or its removal, keep what that program left and
// refuse the save, with no temporary file left behind.
TEST_F(FileSave, AChangeToWhatWasReadIsRefusedWhenAnotherProgramWroteTheFileMeanwhile)
{
    const std::string path = Path("items.csv");
    struct Case {
        const char *what;
        bool duringSave;  // at the last moment, else before the save
        std::function<void()> other;
        bool saved;
        const char *left;  // what the file holds afterwards
    };
    const Case cases[] = {
        {"nobody", false, [] {}, true, "mine"},
        {"an append", false, [&] { std::ofstream(path, std::ios::app) << "Delta\n"; }, false, "Alpha\nDelta\n"},
        {"an append while saving", true, [&] { std::ofstream(path, std::ios::app) << "Delta\n"; }, false,
         "Alpha\nDelta\n"},
        {"a rewrite of the same length", true, [&] { Write(path, "Bravo\n"); }, false, "Bravo\n"},
        {"another file put in its place", false,
         [&] {
             Write(Path("other"), "Alpha\n");
             ::rename(Path("other").c_str(), path.c_str());
         },
         false, "Alpha\n"},
        {"its removal", true, [&] { ::unlink(path.c_str()); }, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Write(path, "Alpha\n");
        // The bytes read go along: where the clock ticks coarsely, a write
        // within the same tick leaves the stamp as it was.
        qvsave::AsRead read;
        ASSERT_TRUE(qvsave::Stamp(path, read.stamp));
        read.content = "Alpha\n";
        qvsave::Options options;
        options.unchangedSince = &read;
        if (c.duringSave)
            qvsave::testing::SetFault([&c](qvsave::Step at, const std::string &) {
                if (at == qvsave::Step::Replace)
                    c.other();
                return 0;
            });
        else
            c.other();
        const qvsave::Result result = qvsave::Save(path, std::string_view("mine"), options);
        qvsave::testing::SetFault(nullptr);
        EXPECT_EQ(static_cast<bool>(result), c.saved);
        if (!c.saved) {
            EXPECT_EQ(result.refusal, qvsave::Refusal::Changed);
            EXPECT_EQ(result.Reason(), "another program changed the file after it was read");
        }
        EXPECT_EQ(Read(path), c.left);
        const std::vector<std::string> names = Names(folder_);
        EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"items.csv"}) << names.size();
        ::unlink(path.c_str());
    }
}

// A rewrite within the stamp's tick (the stamp as read, other bytes) is
// told by the bytes on both ways a save takes: the rename, and the rewrite
// in place of a file with a second name. Before, the rewrite in place was
// judged by the stamp alone and replaced the other program's bytes.
TEST_F(FileSave, ARewriteWithinTheStampsTickIsToldByTheBytesOnEveryPath)
{
    const std::string path = Path("table.csv"), second = Path("second.csv");
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "rewritten in place (two names)" : "replaced by rename");
        Write(path, "Bravo\n");
        if (inPlace) {
            ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);
        }
        qvsave::AsRead read;
        ASSERT_TRUE(qvsave::Stamp(path, read.stamp));
        for (const char *content : {"Alpha\n", "Bravo\n"}) {
            SCOPED_TRACE(content);
            read.content = content;
            qvsave::Options options;
            options.unchangedSince = &read;
            const bool asRead = std::string_view(content) == "Bravo\n";
            const qvsave::Result result = qvsave::Save(path, std::string_view("mine\n"), options);
            EXPECT_EQ(static_cast<bool>(result), asRead);
            EXPECT_EQ(Read(path), asRead ? "mine\n" : "Bravo\n");
            if (!asRead) {
                EXPECT_EQ(result.refusal, qvsave::Refusal::Changed);
            }
        }
        ::unlink(path.c_str());
        ::unlink(second.c_str());
    }
}

// A file whose name is as long as a folder allows: the temporary file's
// name must still fit.
TEST_F(FileSave, SavesAFileWithTheLongestName)
{
    const std::string path = Path(std::string(250, 'j') + ".html");
    ASSERT_TRUE(qvsave::Save(path, std::string_view("first")));
    ASSERT_TRUE(qvsave::Save(path, std::string_view("second")));
    EXPECT_EQ(Read(path), "second");
    EXPECT_EQ(Names(folder_).size(), 1u);
}

TEST_F(FileSave, AFailedAppendLeavesNoPartOfItsBytes)
{
    const std::string path = Path("job.csv");
    Write(path, "a,b\r\n");
    ASSERT_TRUE(qvsave::Append(path, "1,2\r\n"));
    for (const qvsave::Step step : {qvsave::Step::Create, qvsave::Step::Write, qvsave::Step::Sync}) {
        qvsave::testing::SetFault([step](qvsave::Step at, const std::string &) { return at == step ? EIO : 0; });
        const qvsave::Result result = qvsave::Append(path, "3,4\r\n");
        qvsave::testing::SetFault(nullptr);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.step, step);
        EXPECT_EQ(Read(path), "a,b\r\n1,2\r\n");
    }
}

// An append to the file a caller read goes in place, only to that file and
// only while nothing was added since; otherwise nothing is written. A failed
// sync takes the bytes out again, but never another program's bytes that
// follow them.
TEST_F(FileSave, AnAppendToTheFileReadGoesOnlyToThatFileAsItWasRead)
{
    const std::string path = Path("table.csv");
    struct Case {
        const char *what;
        std::function<void()> meanwhile;
        bool appended;
        std::string after;
    };
    const Case cases[] = {
        {"nothing", [] {}, true, "a,b\r\nnew\r\n"},
        {"a line added", [&] { qvsave::Append(path, "fed\r\n", false); }, false, "a,b\r\nfed\r\n"},
        {"the file replaced", [&] { qvsave::Save(path, std::string_view("a,b\r\n")); }, false, "a,b\r\n"},
        {"the file removed", [&] { ::unlink(path.c_str()); }, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Write(path, "a,b\r\n");
        qvsave::FileStamp read;
        ASSERT_TRUE(qvsave::Stamp(path, read));
        c.meanwhile();
        struct stat before {
        }, after{};
        ::stat(path.c_str(), &before);
        const qvsave::Result result = qvsave::AppendToRead(path, "new\r\n", read);
        EXPECT_EQ(static_cast<bool>(result), c.appended);
        EXPECT_EQ(result.refusal, c.appended ? qvsave::Refusal::None : qvsave::Refusal::Changed);
        EXPECT_EQ(Read(path), c.after);
        ::stat(path.c_str(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced, or made anew";
    }

    Write(path, "a,b\r\n");
    bool fed = false;
    qvsave::testing::SetFault([&](qvsave::Step at, const std::string &) {
        if (at != qvsave::Step::Sync)
            return 0;
        if (fed) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
            EXPECT_EQ(::write(fd, "fed\r\n", 5), 5);
            ::close(fd);
        }
        return EIO;
    });
    EXPECT_FALSE(qvsave::Append(path, "1,2\r\n"));
    EXPECT_EQ(Read(path), "a,b\r\n") << "cut back";
    fed = true;
    EXPECT_FALSE(qvsave::Append(path, "1,2\r\n"));
    qvsave::testing::SetFault(nullptr);
    EXPECT_EQ(Read(path), "a,b\r\n1,2\r\nfed\r\n") << "another program's line is never cut";
}

// A link stays a link to the saved file; a file with two names keeps both
// (rewritten in place), and a failure there puts the old bytes back.
TEST_F(FileSave, LinksAndSecondNamesStayWhatTheyAre)
{
    const std::string real = Path("real.scn"), link = Path("link.scn"), second = Path("second.scn");
    Write(real, "old");
    ASSERT_EQ(::symlink("real.scn", link.c_str()), 0);
    ASSERT_TRUE(qvsave::Save(link, std::string_view("new")));
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Read(real), "new");

    ASSERT_EQ(::link(real.c_str(), second.c_str()), 0);
    ASSERT_TRUE(qvsave::Save(real, std::string_view("newer")));
    EXPECT_EQ(Read(second), "newer");
    qvsave::testing::SetFault(
        [](qvsave::Step at, const std::string &) { return at == qvsave::Step::Write ? ENOSPC : 0; });
    EXPECT_FALSE(qvsave::Save(real, std::string_view("lost")));
    qvsave::testing::SetFault(nullptr);
    EXPECT_EQ(Read(real), "newer");
    EXPECT_EQ(Read(second), "newer");
}

TEST_F(FileSave, KeepsPermissionsAndAReadOnlyFile)
{
    const std::string path = Path("private.ini");
    Write(path, "secret");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(qvsave::Save(path, std::string_view("secret2")));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    qvsave::Options owner;
    owner.forceMode = 0600;
    const std::string fresh = Path("fresh.ini");
    ASSERT_TRUE(qvsave::Save(fresh, std::string_view("x"), owner));
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const qvsave::Result refused = qvsave::Save(path, std::string_view("changed"));
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error, EACCES);
    EXPECT_EQ(Read(path), "secret2");

    EXPECT_FALSE(qvsave::Save(folder_, std::string_view("x"))) << "a folder is no file";
    EXPECT_FALSE(qvsave::Save(Path("missing/inner.ini"), std::string_view("x")));
}

// A save killed with kill -9 leaves its temporary behind; the next save in
// that folder (a process's first there) takes it away. Only such are taken:
// a temporary of a save still running in another process, another user's
// file, a name not of the routine's making and a recent temporary of
// another machine (whose process ids say nothing here) stay.
TEST_F(FileSave, TemporariesOfKilledSavesGoAtTheNextSave)
{
    const std::string settings = Path("settings.ini");
    Write(settings, "old\n");
    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        qvsave::testing::SetFault([](qvsave::Step step, const std::string &) {
            if (step == qvsave::Step::Sync)
                ::raise(SIGKILL);
            return 0;
        });
        qvsave::Save(settings, std::string_view("new\n"));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const std::vector<std::string> left = Names(folder_);
    ASSERT_EQ(left.size(), 2u);
    const std::string killedTemporary = left[0];
    ASSERT_EQ(killedTemporary.rfind(".settings.ini.", 0), 0u) << killedTemporary;
    // ".settings.ini." + host tag + "-" + pid + "-" + random + ".tmp"
    const std::string host = killedTemporary.substr(14, 8);
    EXPECT_EQ(killedTemporary.substr(22),
              "-" + std::to_string(killed) + "-" + killedTemporary.substr(killedTemporary.size() - 12, 8) + ".tmp");

    // A save of ours in progress in another process.
    const pid_t running = ::fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string otherHost = host == "00000000" ? "11111111" : "00000000";
    const std::string dead = std::to_string(killed);
    const std::vector<std::string> kept = {
        ".notes.txt." + host + "-" + std::to_string(running) + "-0123abcd.tmp",  // its writer runs
        ".his.ini." + host + "-" + dead + "-0123abcd.tmp",                       // another user's
        ".notes.txt." + otherHost + "-" + dead + "-0123abcd.tmp",                // another machine's, recent
        ".notes.txt.0123abcd.tmp",                                               // not the routine's naming
        ".notes.tmp",
        "notes.txt." + host + "-" + dead + "-0123abcd.tmp",
        ".notes.txt." + host + "-" + dead + "-0123ABCD.tmp",
    };
    const std::vector<std::string> taken = {
        ".Lot7.csv." + host + "-" + dead + "-89abcdef.tmp",
        ".Lot7.csv." + otherHost + "-1-89abcdef.tmp",  // another machine's, days old
    };
    for (const std::string &name : kept)
        Write(Path(name), "partial");
    for (const std::string &name : taken)
        Write(Path(name), "partial");
    const struct timespec old[2] = {{std::time(nullptr) - 3 * 24 * 3600, 0}, {std::time(nullptr) - 3 * 24 * 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path(taken[1]).c_str(), old, 0), 0);
    char *real = ::realpath(folder_.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string his = std::string(real) + "/" + kept[1];
    std::free(real);
    {
        const qvtest::FakeOwnerOf fake(his);
        ASSERT_TRUE(qvsave::Save(Path("other.ini"), std::string_view("x")));
    }
    ::kill(running, SIGKILL);
    ::waitpid(running, &status, 0);
    std::vector<std::string> expected = kept;
    expected.push_back("other.ini");
    expected.push_back("settings.ini");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(folder_), expected);
    EXPECT_EQ(Read(settings), "old\n");
}

// Folders that other users can write: a name there may have been planted by
// another operator. The owner check is faked, so that "another user's file"
// needs no second uid; the real check is the two-user test below.
class SharedFolder : public FileSave {
protected:
    void SetUp() override
    {
        FileSave::SetUp();
        char pattern[] = "/tmp/filesave-victim-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        victim_ = pattern;
    }
    void TearDown() override
    {
        qvsave::testing::SetFakeOwner(nullptr);
        std::system(("rm -rf '" + victim_ + "'").c_str());
        FileSave::TearDown();
    }
    std::string victim_;
};

TEST_F(SharedFolder, NoLinkIsFollowedAndNoFileOfAnotherUserWritten)
{
    const std::string bashrc = victim_ + "/.bashrc", keys = victim_ + "/authorized_keys";
    enum class Plant { Link, Dangling, SecondName, Others };
    struct Case {
        const char *what;
        mode_t folderMode;
        Plant plant;
        qvsave::Refusal refusal;
    };
    const Case cases[] = {
        {"a link, group-writable folder", 0770, Plant::Link, qvsave::Refusal::Link},
        {"a link, sticky world-writable folder", 01777, Plant::Link, qvsave::Refusal::Link},
        {"a link to nothing yet", 0770, Plant::Dangling, qvsave::Refusal::Link},
        {"a second name of the victim's file", 0775, Plant::SecondName, qvsave::Refusal::Link},
        {"another user's file", 0770, Plant::Others, qvsave::Refusal::Owner},
        {"another user's file, world-writable folder", 0777, Plant::Others, qvsave::Refusal::Owner},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("rm -rf '" + folder_ + "'/* '" + folder_ + "'/.[!.]*").c_str());
        ASSERT_EQ(::chmod(folder_.c_str(), c.folderMode), 0);
        Write(bashrc, "export PATH\n");
        Write(keys, "ssh-ed25519 AAAA victim\n");
        const std::string log = Path("Calibration.LOG"), ini = Path("Fieldbook.ini");
        std::string planted;
        switch (c.plant) {
        case Plant::Link:
            ASSERT_EQ(::symlink(bashrc.c_str(), log.c_str()), 0);
            ASSERT_EQ(::symlink(keys.c_str(), ini.c_str()), 0);
            break;
        case Plant::Dangling:
            ASSERT_EQ(::symlink((victim_ + "/new.log").c_str(), log.c_str()), 0);
            ASSERT_EQ(::symlink((victim_ + "/new.ini").c_str(), ini.c_str()), 0);
            break;
        case Plant::SecondName:
            ASSERT_EQ(::link(bashrc.c_str(), log.c_str()), 0);
            ASSERT_EQ(::link(keys.c_str(), ini.c_str()), 0);
            break;
        case Plant::Others:
            planted = "planted by another user\n";
            Write(log, planted);
            Write(ini, planted);
            qvsave::testing::SetFakeOwner([](const std::string &, unsigned) { return qvtest::OtherOperator(); });
            break;
        }
        const qvsave::Result appended = qvsave::Append(log, "0001 lastcal=1 calmin=1 calmax=2 admin=0 admax=3; x\n");
        const qvsave::Result saved = qvsave::Save(ini, {"[Fieldbook]\r\n", "Secret=1\r\n"});
        qvsave::testing::SetFakeOwner(nullptr);
        for (const qvsave::Result *result : {&appended, &saved}) {
            EXPECT_FALSE(*result);
            EXPECT_EQ(result->step, qvsave::Step::Create);
            EXPECT_EQ(result->refusal, c.refusal);
            // A second name is no link to follow: it is named as what it is.
            EXPECT_EQ(result->error, c.plant == Plant::SecondName         ? EMLINK
                                     : c.refusal == qvsave::Refusal::Link ? ELOOP
                                                                          : EPERM);
            EXPECT_EQ(result->Reason(), c.plant == Plant::SecondName
                                            ? "the file has a second name (a hard link, which another user may have "
                                              "made) and lies in a folder that other users can write"
                                        : c.refusal == qvsave::Refusal::Link
                                            ? "a link in a folder that other users can write is not followed"
                                            : "the file belongs to another user and lies in a folder that other "
                                              "users can write");
        }
        EXPECT_EQ(Read(bashrc), "export PATH\n");
        EXPECT_EQ(Read(keys), "ssh-ed25519 AAAA victim\n");
        EXPECT_EQ(Names(victim_), (std::vector<std::string>{".bashrc", "authorized_keys"}));
        if (c.plant == Plant::Others) {
            EXPECT_EQ(Read(log), planted);
            EXPECT_EQ(Read(ini), planted);
        }
        EXPECT_EQ(Names(folder_), (std::vector<std::string>{"Calibration.LOG", "Fieldbook.ini"}));
    }
}

// The saving user's own files in a shared folder are saved and appended to
// as anywhere; in a folder only its owner can write a link is followed as
// before.
TEST_F(SharedFolder, OwnFilesAreWrittenAndPrivateFoldersFollowLinks)
{
    ASSERT_EQ(::chmod(folder_.c_str(), 01777), 0);
    const std::string log = Path("Calibration.LOG"), ini = Path("Fieldbook.ini");
    ASSERT_TRUE(qvsave::Append(log, "one\n"));
    ASSERT_TRUE(qvsave::Append(log, "two\n"));
    ASSERT_TRUE(qvsave::Save(ini, std::string_view("[A]\r\n")));
    ASSERT_TRUE(qvsave::Save(ini, std::string_view("[B]\r\n")));
    EXPECT_EQ(Read(log), "one\ntwo\n");
    EXPECT_EQ(Read(ini), "[B]\r\n");

    const std::string mine = victim_ + "/Calibration.LOG";
    ASSERT_EQ(::chmod(victim_.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder_.c_str(), 0700), 0);
    ::unlink(log.c_str());
    ASSERT_EQ(::symlink(mine.c_str(), log.c_str()), 0);
    ASSERT_TRUE(qvsave::Append(log, "three\n"));
    EXPECT_EQ(Read(mine), "three\n");
}

// A folder that another user owns is his to fill, whatever its write bits
// say: there too no link is followed and no file of his is written. Root's
// folders and the saving user's own are not shared by ownership.
TEST_F(SharedFolder, AFolderOfAnotherUserIsSharedToo)
{
    ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
    const unsigned other = qvtest::OtherOperator();
    const std::string bashrc = victim_ + "/.bashrc", profile = victim_ + "/.profile";
    const std::string csv = Path("default.csv"), html = Path("default.html"), notes = Path("default.txt");
    const std::string planted = Path("planted.ini");
    enum class FolderOwner { Other, Root, Saver };
    for (const FolderOwner owner : {FolderOwner::Other, FolderOwner::Root, FolderOwner::Saver}) {
        SCOPED_TRACE(static_cast<int>(owner));
        std::system(("rm -f '" + folder_ + "'/*").c_str());
        Write(bashrc, "export PATH\n");
        Write(profile, "umask 022\n");
        ASSERT_EQ(::symlink(bashrc.c_str(), csv.c_str()), 0);
        ASSERT_EQ(::symlink(profile.c_str(), html.c_str()), 0);
        ASSERT_EQ(::symlink(bashrc.c_str(), notes.c_str()), 0);
        Write(planted, "his\n");
        const std::string folder = folder_;
        qvsave::testing::SetFakeOwner([&](const std::string &path, unsigned real) {
            if (path == folder)
                return owner == FolderOwner::Other ? other : owner == FolderOwner::Root ? 0u : real;
            return path == planted ? other : real;
        });
        const qvsave::Result appended = qvsave::Append(csv, "1,5012345678900,Pass\r\n");
        const qvsave::Result summary = qvsave::Save(html, std::string_view("<html></html>"));
        const qvsave::Result note = qvsave::Save(notes, std::string_view("id > pwned #\r\n"));
        const qvsave::Result his = qvsave::Save(planted, std::string_view("mine\n"));
        qvsave::testing::SetFakeOwner(nullptr);
        if (owner == FolderOwner::Other) {
            for (const qvsave::Result *result : {&appended, &summary, &note}) {
                EXPECT_FALSE(*result);
                EXPECT_EQ(result->refusal, qvsave::Refusal::Link);
            }
            EXPECT_EQ(his.refusal, qvsave::Refusal::Owner);
            EXPECT_EQ(Read(bashrc), "export PATH\n");
            EXPECT_EQ(Read(profile), "umask 022\n");
            EXPECT_EQ(Read(planted), "his\n");
        } else {
            // A folder no one else may fill: links are followed as before.
            EXPECT_TRUE(appended);
            EXPECT_TRUE(summary);
            EXPECT_TRUE(note);
            EXPECT_TRUE(his);
            EXPECT_EQ(Read(bashrc), "id > pwned #\r\n");
            EXPECT_EQ(Read(profile), "<html></html>");
        }
    }
}

// A log that the operators of a group add to by design (the calibration
// log): in a folder only that group shares, a new log is made writable by
// the group, whatever the umask, and a log of another operator's is added
// to when the folder's group may write it, since whoever put it there
// could write it himself. Nothing else another user put there is written:
// no link, no second name, no file the group may not write, and nothing of
// another user's in a folder that others outside the group can write.
TEST_F(SharedFolder, AGroupLogIsAddedToByEveryOperatorOfTheGroup)
{
    const std::string log = Path("Calibration.LOG"), bashrc = victim_ + "/.bashrc";
    const mode_t umask = ::umask(022);
    struct stat folder;
    ASSERT_EQ(::stat(folder_.c_str(), &folder), 0);
    enum class Plant { None, Own, Others, Link, SecondName };
    struct Case {
        const char *what;
        mode_t folderMode;
        Plant plant;
        mode_t fileMode;
        qvsave::Refusal refusal;  // None: appended
        mode_t modeAfter;         // of the log, when appended
    };
    const Case cases[] = {
        {"a new log, sticky group folder", 03775, Plant::None, 0, qvsave::Refusal::None, 0664},
        {"a new log, group folder", 02770, Plant::None, 0, qvsave::Refusal::None, 0664},
        {"another operator's log", 03775, Plant::Others, 0664, qvsave::Refusal::None, 0664},
        {"another operator's log, group folder", 02775, Plant::Others, 0660, qvsave::Refusal::None, 0660},
        {"an own log made before", 03775, Plant::Own, 0644, qvsave::Refusal::None, 0664},
        {"another operator's log the group may not write", 03775, Plant::Others, 0644, qvsave::Refusal::Owner, 0},
        {"another user's log, folder others can write", 01777, Plant::Others, 0666, qvsave::Refusal::Owner, 0},
        {"another user's log, group and others can write", 02777, Plant::Others, 0664, qvsave::Refusal::Owner, 0},
        {"a link", 03775, Plant::Link, 0, qvsave::Refusal::Link, 0},
        {"a second name", 03775, Plant::SecondName, 0666, qvsave::Refusal::Link, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("rm -rf '" + folder_ + "'/* '" + folder_ + "'/.[!.]*").c_str());
        ASSERT_EQ(::chmod(folder_.c_str(), c.folderMode), 0);
        Write(bashrc, "export PATH\n");
        ASSERT_EQ(::chmod(bashrc.c_str(), 0666), 0);
        std::string before;
        switch (c.plant) {
        case Plant::None: break;
        case Plant::Own:
        case Plant::Others:
            before = "7E57 lastcal=1; first\n";
            Write(log, before);
            ASSERT_EQ(::chmod(log.c_str(), c.fileMode), 0);
            break;
        case Plant::Link: ASSERT_EQ(::symlink(bashrc.c_str(), log.c_str()), 0); break;
        case Plant::SecondName: ASSERT_EQ(::link(bashrc.c_str(), log.c_str()), 0); break;
        }
        if (c.plant == Plant::Others)
            qvsave::testing::SetFakeOwner([&log](const std::string &path, unsigned real) {
                return path == log ? qvtest::OtherOperator() : real;
            });
        const qvsave::Result appended = qvsave::AppendGroupLog(log, "7E57 lastcal=2; next\n");
        qvsave::testing::SetFakeOwner(nullptr);
        EXPECT_EQ(appended.refusal, c.refusal) << appended.Reason();
        EXPECT_EQ(Read(bashrc), "export PATH\n");
        struct stat st;
        ASSERT_EQ(::lstat(log.c_str(), &st), 0);
        if (c.refusal == qvsave::Refusal::None) {
            EXPECT_TRUE(appended) << appended.Reason();
            EXPECT_EQ(Read(log), before + "7E57 lastcal=2; next\n");
            EXPECT_EQ(st.st_mode & 07777, c.modeAfter);
            EXPECT_EQ(st.st_gid, folder.st_gid);
        } else if (c.plant == Plant::Others) {
            EXPECT_EQ(Read(log), before);
        }
    }
    // Outside a shared folder it is a plain append.
    ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
    std::system(("rm -f '" + log + "'").c_str());
    ASSERT_TRUE(qvsave::AppendGroupLog(log, "x\n"));
    struct stat st;
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ::umask(umask);
}

// What blocks the group's log says what it is: a FIFO planted at the log's
// name fails the append at once, as "not a regular file" (not the system's
// "No such device or address" of a FIFO no one reads), and in a folder of
// another operator's the refusal names that folder and its owner, whose
// log it is, not the log's owner alone.
TEST_F(SharedFolder, WhatBlocksTheGroupLogIsNamed)
{
    const std::string log = Path("Calibration.LOG");
    const unsigned other = qvtest::OtherOperator();
    enum class Plant { Fifo, HisLogInHisFolder };
    const struct {
        const char *what;
        mode_t folderMode;
        Plant plant;
        qvsave::Refusal refusal;
        std::string reason;
    } cases[] = {
        {"a FIFO, group folder", 02770, Plant::Fifo, qvsave::Refusal::NotRegular, "not a regular file"},
        {"a FIFO, sticky group folder", 03775, Plant::Fifo, qvsave::Refusal::NotRegular, "not a regular file"},
        {"a FIFO, folder others can write", 01777, Plant::Fifo, qvsave::Refusal::NotRegular, "not a regular file"},
        {"the folder's owner's log", 02775, Plant::HisLogInHisFolder, qvsave::Refusal::FolderOwner,
         "the folder \"" + folder_ + "\" belongs to another user (uid " + std::to_string(other) + ")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("rm -rf '" + folder_ + "'/* '" + folder_ + "'/.[!.]*").c_str());
        ASSERT_EQ(::chmod(folder_.c_str(), c.folderMode), 0);
        if (c.plant == Plant::Fifo) {
            ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0);
        } else {
            Write(log, "7E57 lastcal=1; his\n");
            ASSERT_EQ(::chmod(log.c_str(), 0664), 0);
            // Asked while the append runs, after this block: it keeps its own copies.
            qvsave::testing::SetFakeOwner([folder = folder_, log, other](const std::string &path, unsigned real) {
                return path == folder || path == log ? other : real;
            });
        }
        const qvsave::Result appended = qvsave::AppendGroupLog(log, "7E57 lastcal=2; next\n");
        qvsave::testing::SetFakeOwner(nullptr);
        EXPECT_FALSE(appended);
        EXPECT_EQ(appended.refusal, c.refusal);
        EXPECT_NE(appended.Reason().find(c.reason), std::string::npos) << appended.Reason();
        if (c.plant == Plant::HisLogInHisFolder) {
            EXPECT_EQ(Read(log), "7E57 lastcal=1; his\n");
        }
    }
}

// Below a folder whose entries others may replace (a job root the group
// shares, or one of another user's) no step is followed through a link:
// another operator renames the job folder away and puts a link to the
// victim's private folder in its place, and the job's files, a folder made
// there and an append must not land in it. In the operator's own folders,
// and below a sticky one where the step is his, a link is followed.
TEST_F(SharedFolder, NoStepBelowASharedFolderIsFollowedThroughALink)
{
    using Status = qvsave::testing::Status;
    const unsigned other = qvtest::OtherOperator();
    const std::string jobs = Path("jobs"), precious = victim_ + "/precious";
    struct Case {
        const char *what;
        mode_t jobsMode;
        bool jobsOfOther;  // the job root is another user's
        bool linkOfOther;  // the planted link is another user's
        bool deeper;       // the job folder is real and a folder in it the link
        bool followed;
    };
    const Case cases[] = {
        {"a job root the group shares", 02775, false, false, false, false},
        {"a job root anyone writes", 0777, false, false, false, false},
        {"a job root of another user's", 0755, true, false, false, false},
        {"a link one step further down", 02775, false, false, true, false},
        {"a sticky job root, another user's link", 01777, false, true, false, false},
        // Nobody else could have put it there.
        {"a sticky job root, the operator's link", 01777, false, false, false, true},
        {"the operator's own job root", 0755, false, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("rm -rf '" + jobs + "' '" + precious + "'").c_str());
        ASSERT_EQ(::mkdir(precious.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(jobs.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(jobs.c_str(), c.jobsMode), 0);
        std::string job = jobs + "/Lot7";
        if (c.deeper) {
            ASSERT_EQ(::mkdir(job.c_str(), 0755), 0);
            job += "/scans";
        }
        ASSERT_EQ(::symlink(precious.c_str(), job.c_str()), 0);
        char *real = ::realpath(jobs.c_str(), nullptr);
        ASSERT_NE(real, nullptr);
        const std::string realJobs = real;
        std::free(real);
        qvsave::testing::SetFakeStatus([&](const std::string &path, Status seen) {
            if (path == realJobs && c.jobsOfOther)
                return Status{other, seen.mode};
            if (path == realJobs + "/Lot7" && c.linkOfOther)
                return Status{other, seen.mode};
            return seen;
        });
        const qvsave::Result notes = qvsave::Save(job + "/Lot7.txt", std::string_view("overwritten by 1001"));
        const qvsave::Result csv = qvsave::Append(job + "/Lot7.csv", "1,Pass\r\n");
        const qvsave::Result folder = qvsave::MakeFolders(job + "/Database");
        qvsave::testing::SetFakeStatus(nullptr);
        for (const qvsave::Result *result : {&notes, &csv, &folder}) {
            EXPECT_EQ(static_cast<bool>(*result), c.followed) << result->Reason();
            if (!c.followed) {
                EXPECT_EQ(result->refusal, qvsave::Refusal::Link);
                EXPECT_EQ(result->error, ELOOP);
            }
        }
        if (c.followed) {
            EXPECT_EQ(Read(precious + "/Lot7.txt"), "overwritten by 1001");
        } else {
            EXPECT_TRUE(Names(precious).empty());
        }
    }
}

// The folder maker: every missing folder on the way is made with the mode
// asked for (less the umask), an existing one is taken as it is, and the
// owner of the folder reached is told; a file on the way is no folder.
TEST_F(FileSave, MakeFoldersMakesTheWayAndTellsTheOwner)
{
    const mode_t mask = ::umask(022);
    const std::string deep = Path("jobs/Lot 7/Database");
    unsigned owner = 12345;
    ASSERT_TRUE(qvsave::MakeFolders(deep, 0750, &owner));
    EXPECT_EQ(owner, static_cast<unsigned>(::geteuid()));
    struct stat st;
    ASSERT_EQ(::stat(deep.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_TRUE(qvsave::MakeFolders(deep + "/", 0777)) << "an existing folder, a trailing slash";
    EXPECT_TRUE(qvsave::MakeFolders(Path("jobs/./Lot 7/../Lot 8"), 0777));
    EXPECT_TRUE(Names(Path("jobs")) == (std::vector<std::string>{"Lot 7", "Lot 8"}));
    Write(Path("a file"), "x");
    const qvsave::Result onFile = qvsave::MakeFolders(Path("a file/jobs"));
    EXPECT_EQ(onFile.error, ENOTDIR);
    EXPECT_EQ(onFile.Reason(), "Not a directory");
    {
        const qvtest::FakeOwnerOf fake(deep);
        ASSERT_TRUE(qvsave::MakeFolders(deep, 0777, &owner));
        EXPECT_EQ(owner, qvtest::OtherOperator());
    }
    ::umask(mask);
}

TEST_F(SharedFolder, APlantedFifoDoesNotHangAnAppend)
{
    ASSERT_EQ(::chmod(folder_.c_str(), 0770), 0);
    const std::string log = Path("Calibration.LOG");
    ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0);
    EXPECT_FALSE(qvsave::Append(log, "x\n"));
    EXPECT_FALSE(qvsave::Save(log, std::string_view("x\n")));
}

// Anything but a regular file at the name, in the operator's own folder as
// in a shared one: a FIFO (read or not), a link of his to a FIFO, a
// device. A save and an append refuse it at once with the reason, never
// wait on it, and a reader of the FIFO gets nothing.
TEST_F(FileSave, AFifoOrADeviceIsRefusedAndNeverWaitedOn)
{
    const std::string fifo = Path("rows");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(fifo.c_str(), Path("linked.csv").c_str()), 0);
    struct Case {
        std::string name;
        bool read;  // someone holds the FIFO open for reading
    };
    const std::vector<Case> cases = {
        {fifo, false}, {fifo, true}, {Path("linked.csv"), false}, {Path("linked.csv"), true}, {"/dev/full", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + (c.read ? ", read" : ""));
        const int reader = c.read ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        for (const qvsave::Result &result : {qvsave::Append(c.name, "row\n"), qvsave::Save(c.name, "row\n")}) {
            EXPECT_FALSE(result);
            EXPECT_EQ(result.refusal, qvsave::Refusal::NotRegular);
            EXPECT_EQ(result.Reason(), "not a regular file");
        }
        if (reader >= 0) {
            char got[16];
            EXPECT_LE(::read(reader, got, sizeof got), 0) << "the FIFO's reader got a row";
            ::close(reader);
        }
    }
    EXPECT_EQ(Names(folder_), (std::vector<std::string>{"linked.csv", "rows"}));
}

// The child half of the two-user test: as the victim, in a folder that both
// users can write, where the other user planted links to the victim's files
// and a file of its own.
int AsVictim(const std::string &shared, const std::string &home)
{
    int failures = 0;
    auto check = [&](bool ok, const std::string &what) {
        if (!ok) {
            std::fprintf(stderr, "as uid %u: %s\n", ::geteuid(), what.c_str());
            ++failures;
        }
    };
    const qvsave::Result log = qvsave::Append(shared + "/Calibration.LOG", "0001 lastcal=1; line\n");
    check(!log && log.refusal == qvsave::Refusal::Link, "the calibration log's link was followed");
    const qvsave::Result ini = qvsave::Save(shared + "/Fieldbook.ini", std::string_view("[Fieldbook]\r\n"));
    check(!ini && ini.refusal == qvsave::Refusal::Link, "the Fieldbook settings' link was followed");
    const qvsave::Result others = qvsave::Save(shared + "/Quarry.ini", std::string_view("[Quarry]\r\n"));
    check(!others && others.refusal == qvsave::Refusal::Owner, "another user's file was replaced");
    const qvsave::Result appended = qvsave::Append(shared + "/Quarry.ini", "x\n");
    check(!appended && appended.refusal == qvsave::Refusal::Owner, "another user's file was appended to");
    check(static_cast<bool>(qvsave::Save(shared + "/Own.ini", std::string_view("[Own]\r\n"))),
          "the victim's own new file was refused");
    check(static_cast<bool>(qvsave::Save(shared + "/Own.ini", std::string_view("[Own2]\r\n"))),
          "the victim's own file was refused");
    check(static_cast<bool>(qvsave::Append(home + "/.bashrc", "# mine\n")), "the victim's own folder was refused");
    return failures;
}

TEST(TwoUsers, AnotherUsersLinksAndFilesAreRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as a second user needs root (to switch to uid 65534)";
    constexpr uid_t kVictim = qvtest::kSecondUser;
    constexpr gid_t kGroup = qvtest::kSecondGroup;
    for (const mode_t sharedMode : {mode_t(02770), mode_t(01777)}) {
        SCOPED_TRACE(sharedMode);
        char sharedPattern[] = "/tmp/filesave-shared-XXXXXX", homePattern[] = "/tmp/filesave-home-XXXXXX";
        ASSERT_NE(::mkdtemp(sharedPattern), nullptr);
        ASSERT_NE(::mkdtemp(homePattern), nullptr);
        const std::string shared = sharedPattern, home = homePattern;
        const std::string bashrc = home + "/.bashrc", keys = home + "/authorized_keys";
        Write(bashrc, "export PATH\n");
        Write(keys, "ssh-ed25519 AAAA victim\n");
        Write(shared + "/Quarry.ini", "[Quarry]\r\nmine=root\r\n");
        ASSERT_EQ(::chmod((shared + "/Quarry.ini").c_str(), 0666), 0);
        ASSERT_EQ(::symlink(bashrc.c_str(), (shared + "/Calibration.LOG").c_str()), 0);
        ASSERT_EQ(::symlink(keys.c_str(), (shared + "/Fieldbook.ini").c_str()), 0);
        for (const std::string &own : {home, bashrc, keys})
            ASSERT_EQ(::chown(own.c_str(), kVictim, kGroup), 0);
        ASSERT_EQ(::chown(shared.c_str(), 0, kGroup), 0);
        ASSERT_EQ(::chmod(shared.c_str(), sharedMode), 0);

        const int result = qvtest::RunAsSecondUser([&] { return AsVictim(shared, home); });
        const std::string bashrcAfter = Read(bashrc), keysAfter = Read(keys),
                          othersAfter = Read(shared + "/Quarry.ini");
        std::system(("rm -rf '" + shared + "' '" + home + "'").c_str());
        ASSERT_NE(result, -2) << "the victim's run did not end normally";
        if (result == -1)
            GTEST_SKIP() << "this system does not let root switch to uid 65534";
        EXPECT_EQ(result, 0) << "see the victim's run above";
        EXPECT_EQ(bashrcAfter, "export PATH\n# mine\n");
        EXPECT_EQ(keysAfter, "ssh-ed25519 AAAA victim\n");
        EXPECT_EQ(othersAfter, "[Quarry]\r\nmine=root\r\n");
    }
}

// The child half of the next test: as the victim, writing a job's files
// into a folder of another user's where links to the victim's files wait.
int AsVictimInOthersFolder(const std::string &jobs)
{
    int failures = 0;
    auto check = [&](bool ok, const std::string &what) {
        if (!ok) {
            std::fprintf(stderr, "as uid %u: %s\n", ::geteuid(), what.c_str());
            ++failures;
        }
    };
    const qvsave::Result csv = qvsave::Append(jobs + "/default.csv", "1,5012345678900,Pass\r\n");
    check(!csv && csv.refusal == qvsave::Refusal::Link, "the CSV file's link was followed");
    const qvsave::Result notes = qvsave::Save(jobs + "/default.txt", std::string_view("id > pwned #\r\n"));
    check(!notes && notes.refusal == qvsave::Refusal::Link, "the notes' link was followed");
    return failures;
}

TEST(TwoUsers, AFolderOfAnotherUserIsShared)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as a second user needs root (to switch to uid 65534)";
    constexpr uid_t kVictim = qvtest::kSecondUser, kAttacker = qvtest::kThirdUser;
    constexpr gid_t kGroup = qvtest::kSecondGroup;
    char jobsPattern[] = "/tmp/filesave-others-XXXXXX", homePattern[] = "/tmp/filesave-home-XXXXXX";
    ASSERT_NE(::mkdtemp(jobsPattern), nullptr);
    ASSERT_NE(::mkdtemp(homePattern), nullptr);
    const std::string jobs = jobsPattern, home = homePattern;
    const std::string bashrc = home + "/.bashrc";
    Write(bashrc, "export PATH\n");
    for (const std::string &own : {home, bashrc})
        ASSERT_EQ(::chown(own.c_str(), kVictim, kGroup), 0);
    for (const char *name : {"/default.csv", "/default.txt"}) {
        ASSERT_EQ(::symlink(bashrc.c_str(), (jobs + name).c_str()), 0);
        ASSERT_EQ(::lchown((jobs + name).c_str(), kAttacker, kAttacker), 0);
    }
    // The attacker's own folder, which only he can write.
    ASSERT_EQ(::chown(jobs.c_str(), kAttacker, kAttacker), 0);
    ASSERT_EQ(::chmod(jobs.c_str(), 0755), 0);

    const int failures = qvtest::RunAsSecondUser([&] { return AsVictimInOthersFolder(jobs); });
    const std::string bashrcAfter = Read(bashrc);
    std::system(("rm -rf '" + jobs + "' '" + home + "'").c_str());
    if (failures == -1)
        GTEST_SKIP() << "this system does not let root switch to uid 65534";
    EXPECT_EQ(failures, 0) << "see the victim's run above";
    EXPECT_EQ(bashrcAfter, "export PATH\n");
}

// The inner half of the real full disk: runs in a private mount namespace
// on a tmpfs of 64 KiB, which it fills to the brim first.
int FullDiskInner(const std::string &folder)
{
    const std::string path = folder + "/quarry.ini";
    const std::string old(1609, 'o');
    Write(path, old);
    const std::string csv = folder + "/job.csv";
    Write(csv, "a,b\r\n");
    {
        std::ofstream fill(folder + "/fill", std::ios::binary);
        const std::string block(4096, 'f');
        while (fill.write(block.data(), static_cast<std::streamsize>(block.size())) && fill.flush()) {
        }
    }
    int failures = 0;
    auto check = [&](bool ok, const char *what) {
        if (!ok) {
            std::fprintf(stderr, "full disk: %s\n", what);
            ++failures;
        }
    };
    const qvsave::Result saved = qvsave::Save(path, std::string(32768, 'n'));
    check(!saved, "a save onto a full disk reported success");
    check(saved.error == ENOSPC, "the reason is not ENOSPC");
    check(Read(path) == old, "the old file changed");
    const qvsave::Result appended = qvsave::Append(csv, std::string(32768, 'r'));
    check(!appended, "an append onto a full disk reported success");
    check(Read(csv) == "a,b\r\n", "the appended file changed");
    // An append to the file as read (the lookup's record view): the same.
    qvsave::FileStamp read;
    check(qvsave::Stamp(csv, read), "the appended file has no stamp");
    const qvsave::Result added = qvsave::AppendToRead(csv, std::string(32768, 'r'), read);
    check(!added && added.error == ENOSPC, "an append to the file read onto a full disk did not fail with ENOSPC");
    check(Read(csv) == "a,b\r\n", "the file appended to as read changed");
    return failures == 0 ? 0 : 1;
}

TEST(FullDisk, ASaveOntoAFullDiskFailsAndKeepsTheOldFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a private tmpfs needs root (unshare -m)";
    if (std::system("unshare -m true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "this system refuses a private mount namespace (unshare -m)";
    char pattern[] = "/tmp/fulldisk-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string command = "unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs \"" + folder + "\" && exec \""
                                + self_path + "\" --full-disk-inner \"" + folder + "\"'";
    const int status = std::system(command.c_str());
    ::rmdir(folder.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the inner run's output above";
}

}  // namespace

int main(int argc, char **argv)
{
    self_path = argv[0];
    if (char *resolved = ::realpath(argv[0], nullptr)) {
        self_path = resolved;
        std::free(resolved);
    }
    if (argc == 3 && std::string(argv[1]) == "--full-disk-inner")
        return FullDiskInner(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
