// The commands' error paths, run as a user would: the exit status, the one line on standard
// error, and what is in the folder afterwards. A refused command makes no file; a failed capture
// leaves no half-written file; no file the run did not make is changed or removed, and no
// temporary file is left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "child_process.hpp"

namespace {

namespace fs = std::filesystem;

// Runs the built show and player as child processes and judges them from outside, by exit status,
// standard error and the files left on disk. The error table gives each command a freshly made
// folder and compares that folder with its starting state afterwards. The capture tests compare
// one run's bytes with another's, or follow where a file ended up through links and numbered
// names. Each test works in a temporary folder named with the process id, and a shell script takes
// the place of ffmpeg where a video is asked for.
const std::string kShow = GLIMSA_BINARY_DIR "/glimsa";
const std::string kPlay = GLIMSA_BINARY_DIR "/glimsa-play";

// Replaces whatever the file held. The stream is a temporary, so the file is flushed and closed
// when the statement ends; the ffmpeg script has to be closed before it can be executed.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A stand-in for ffmpeg: "works" answers the muxer question, reads both streams to their end
// and writes a small file; "dies" answers the question and ends at once with status 1; "lacks"
// knows no muxer.
std::string fakeFfmpeg(const fs::path& bin, const std::string& mode) {
    // The bin folder stays between cases and the script in it is overwritten, so each call sets
    // the mode for the next command only.
    fs::create_directories(bin);
    const fs::path script = bin / "ffmpeg";
    const std::string answer = mode == "lacks" ? "echo \"Unknown format '${3#muxer=}'.\""
                                               : "echo \"Muxer ${3#muxer=} [stand-in]:\"";
    // The `for last` loop leaves the final argument, the output file, in $last. Descriptors 3 and
    // 4 are drained at the same time, one in the background, because a writer feeding both would
    // block if one pipe filled up while the other was being read.
    writeText(script, "#!/bin/sh\ncase \"$*\" in *\"-h muxer=\"*) " + answer + "; exit 0;; esac\n" +
                          (mode == "works" ? "for last; do :; done\n"
                                             "cat <&3 >/dev/null & cat <&4 >/dev/null; wait\n"
                                             "printf 'stand-in video' > \"$last\"\n"
                                           : "exit 1\n"));
    // Without the execute permission the PATH search would not run the script.
    fs::permissions(script, fs::perms::owner_all);
    return "PATH=" + bin.string() + ":/usr/bin:/bin";
}

// The folder the command runs in: the same files for every case.
struct Folder {
    // The top of the folder, used as the child's working directory, so the cases can name files by
    // short relative paths.
    fs::path path;
    std::map<std::string, std::string> files;  // regular files and their bytes
    bool devices = false;                      // "full" and "null" are there

    // Wipes what an earlier case left and builds everything again, so no case depends on the one
    // before it. What is made here must agree with the `expected` set in the test, which lists the
    // entries that are not in `files`.
    explicit Folder(const fs::path& at) : path(at) {
        fs::remove_all(path);
        fs::create_directories(path / "folder");
        fs::create_directories(path / "dos");
        // The same bytes as v.mod below, which lets the test check this module against `files`
        // too.
        writeText(path / "dos" / "Glimsa.Mod", hosttest::readText(GLIMSA_BINARY_DIR "/glimsa.mod"));
        // Nobody opens the other end of this pipe, so a command that opened it and waited would
        // run into the test's time limit.
        mkfifo((path / "pipe").c_str(), 0644);
        // Private copies of /dev/full and /dev/null, so that a fault removing a device removes
        // only these (making them needs the right to; without it those cases are left out).
        devices = mknod((path / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0 &&
                  mknod((path / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
        files["v.mod"] = hosttest::readText(GLIMSA_BINARY_DIR "/glimsa.mod");
        files["old.wav"] = "an earlier recording";
        files["old.png"] = "an earlier picture";
        files["glimsa.mkv"] = "an earlier video";
        for (const auto& [name, bytes] : files) {
            writeText(path / name, bytes);
        }
    }
    // Only the top level is listed, by bare name; what is inside dos and folder is checked
    // separately.
    std::set<std::string> names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(path)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
};

// Splits at line feeds. A final line feed adds no empty line and a last line without one still
// counts: "a\nb\n" and "a\nb" both give two lines, and empty text gives none.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // With no line feed left, find returns npos, which min turns into the end of the text;
        // `start` then passes the end and the loop stops.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Each row is run in its own new folder, so rows can be added or moved freely. After the run the
// whole folder is compared, not only the file the row is about, which is how stray temporary files
// and damaged neighbours show up.
TEST(ErrorPaths, StatusOneLineAndTheFilesAfterwards) {
    struct Case {
        const char* what;
        std::vector<std::string> args;  // the command and its arguments, run in the folder
        int status;
        // Searched for as a part of the line, so a row may give just the piece that matters, as
        // "(ffmpeg ended with status 1)" does.
        const char* says;  // in the one line on standard error; empty: nothing on it
        // Files the run made or replaced, and how their bytes start; every other file of the
        // folder is as it was, and there is no other file.
        std::map<std::string, std::string> made = {};
        // When empty, the child keeps the PATH of the test itself.
        const char* ffmpeg = "";  // "works", "dies" or "lacks": a stand-in ffmpeg on the PATH
    };
    // Status 2 stands for options refused before the run, and status 1 for a capture that failed
    // or a module the player could not take as its argument. A folder as a module therefore gives
    // 1 from the player but 2 from the show's --module.
    const Case cases[] = {
        // Captures that cannot be written completely: status 1, nothing left behind.
        {"WAV on a full device",
         {kShow, "--headless", "--wav", "full"},
         1,
         "glimsa: --wav full: cannot write this file (No space left on device)"},
        {"trace on a full device",
         {kShow, "--headless", "--trace", "full"},
         1,
         "glimsa: --trace full: cannot write this file (No space left on device)"},
        {"screenshot on a full device",
         {kShow, "--headless", "--screenshot", "5:full"},
         1,
         "glimsa: --screenshot full: cannot write this file (No space left on device)"},
        {"player's WAV on a full device",
         {kPlay, "v.mod", "--headless", "--wav", "full"},
         1,
         "glimsa-play: --wav full: cannot write this file (No space left on device)"},
        {"ffmpeg dying in the run",
         {kShow, "--headless", "--video", "v.mkv"},
         1,
         "(ffmpeg ended with status 1)",
         {},
         "dies"},
        // A device is written in place, never removed or replaced.
        {"screenshot to a null device", {kShow, "--headless", "--screenshot", "5:null"}, 0, ""},
        {"WAV and trace to one null device",
         {kShow, "--headless", "--wav", "null", "--trace", "null"},
         0,
         ""},
        // An output naming an input or another output.
        {"player's WAV over its module",
         {kPlay, "v.mod", "--headless", "--wav", "v.mod"},
         2,
         "glimsa-play: --wav v.mod: the same file as the module v.mod"},
        {"trace over the show's module",
         {kShow, "--headless", "--module", "v.mod", "--trace", "./v.mod"},
         2,
         "glimsa: --trace ./v.mod: the same file as the module v.mod"},
        {"trace over the folder's module",
         {kShow, "--headless", "--dir", "dos", "--trace", "dos/Glimsa.Mod"},
         2,
         "glimsa: --trace dos/Glimsa.Mod: the same file as the module dos/Glimsa.Mod"},
        {"WAV and trace to one new file",
         {kShow, "--headless", "--wav", "new.wav", "--trace", "new.wav"},
         2,
         "glimsa: --wav new.wav: the same file as --trace new.wav"},
        {"screenshot over the video",
         {kShow, "--headless", "--video", "old.png.mkv", "--screenshot", "5:folder/../old.png.mkv"},
         2,
         "glimsa: --screenshot folder/../old.png.mkv: the same file as --video old.png.mkv",
         {},
         "works"},
        // A bad option after the captures: none is made or truncated.
        {"bad card base after a WAV",
         {kShow, "--headless", "--wav", "old.wav", "--gus", "999"},
         2,
         "glimsa: --gus 999: not a card base"},
        {"bad key after a trace",
         {kShow, "--headless", "--trace", "new.trace", "--key", "x:y"},
         2,
         "glimsa: --key x:y: 'x' is not a retrace number"},
        {"bad screenshot after a WAV and frames",
         {kShow, "--headless", "--wav", "new.wav", "--frames", "frames", "--screenshot", "0:a.png"},
         2,
         "glimsa: --screenshot 0:a.png: '0' is not a frame number"},
        {"bad video after a WAV",
         {kShow, "--headless", "--wav", "new.wav", "--video", "v.webm"},
         2,
         "glimsa: --video v.webm: not a video file name the capture knows",
         {},
         "works"},
        // Paths an output cannot take.
        {"WAV into a pipe",
         {kShow, "--headless", "--wav", "pipe"},
         2,
         "glimsa: --wav pipe: a pipe cannot be written here, as the file's header is written "
         "last; '--wav -' streams it to standard output"},
        {"WAV and trace both on standard output",
         {kShow, "--headless", "--trace", "-", "--wav", "-"},
         2,
         "glimsa: --wav -: the same file as --trace -"},
        {"WAV as a folder",
         {kShow, "--headless", "--wav", "folder"},
         2,
         "glimsa: --wav folder: a folder, not a file"},
        {"trace in a missing folder",
         {kShow, "--headless", "--trace", "missing/t.txt"},
         2,
         "glimsa: --trace missing/t.txt: the folder missing does not exist"},
        {"video in a container ffmpeg lacks",
         {kShow, "--headless", "--video", "v.mkv"},
         2,
         "glimsa: --video v.mkv: this ffmpeg cannot write matroska files",
         {},
         "lacks"},
        {"video in a missing folder",
         {kShow, "--headless", "--video", "missing/v.mkv"},
         2,
         "glimsa: --video missing/v.mkv: the folder missing does not exist",
         {},
         "works"},
        // Modules that are not files, and a loop count of none.
        {"player given a pipe",
         {kPlay, "pipe", "--headless"},
         1,
         "glimsa-play: pipe: a named pipe, not a module file"},
        {"player given a folder",
         {kPlay, "folder", "--headless"},
         1,
         "glimsa-play: folder: a folder, not a module file"},
        {"show given a folder as its module",
         {kShow, "--headless", "--module", "folder"},
         2,
         "glimsa: --module folder: a folder, not a module file"},
        {"no loops",
         {kPlay, "v.mod", "--headless", "--loops", "0"},
         2,
         "glimsa-play: --loops: '0' is not 1 or more"},
        // Runs that succeed replace what they were asked to, and only that.
        {"WAV over an earlier one",
         {kShow, "--headless", "--wav", "old.wav"},
         0,
         "",
         {{"old.wav", "RIFF"}}},
        {"screenshot over an earlier one",
         {kShow, "--headless", "--screenshot", "5:old.png"},
         0,
         "",
         {{"old.png", "\x89PNG"}}},
        {"video",
         {kShow, "--headless", "--video", "v.mkv"},
         0,
         "",
         {{"v.mkv", "stand-in"}},
         "works"},
    };
    // The process id keeps test processes running at the same time out of each other's folders.
    const fs::path top = fs::temp_directory_path() / ("glimsa-errors-" + std::to_string(getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is one level below `top`, so the script, the output and the error text beside
        // it never appear in the listing that is compared.
        const Folder folder(top / "run");
        // Matches on the ending because a screenshot's argument carries a frame number in front,
        // as in "5:full".
        const bool usesDevices = std::any_of(c.args.begin(), c.args.end(), [](const auto& arg) {
            return arg.ends_with("full") || arg.ends_with("null");
        });
        // Without the devices, a name such as "full" would just be a new regular file and the row
        // would test something else.
        if (usesDevices && !folder.devices) {
            std::printf("left out (no right to make devices): %s\n", c.what);
            continue;
        }
        std::vector<std::string> env;
        if (std::string(c.ffmpeg) != "") {
            env.push_back(fakeFfmpeg(top / "bin", c.ffmpeg));
        }
        // The child opens this file with truncation, so no text from the previous row remains in
        // it.
        const std::string errors = (top / "errors.txt").string();
        hosttest::ChildProcess child(c.args, {false, (top / "output.txt").string(), errors, {}},
                                     env, folder.path.string());
        // Not fatal: if the start failed, the wait below returns nullopt and the status check
        // fails as well.
        EXPECT_TRUE(child.started());
        // A run that passes the limit gives nullopt, which equals no status, and one ended by a
        // signal gives 128 plus its number, so a hang or a crash fails here too.
        EXPECT_EQ(child.wait(std::chrono::seconds(120)), c.status);

        const std::vector<std::string> said = lines(hosttest::readText(errors));
        if (std::string(c.says).empty()) {
            // The message after << is evaluated only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(said.empty()) << said.front();
        } else {
            // Exactly one line: a second message would fail even if the expected text were
            // present.
            EXPECT_EQ(said.size(), 1u) << hosttest::readText(errors);
            EXPECT_NE(hosttest::readText(errors).find(c.says), std::string::npos)
                << hosttest::readText(errors);
        }

        // The entries the folder has in every case and that are not regular files; the devices,
        // the earlier files and the row's own results are added below.
        std::set<std::string> expected = {"dos", "folder", "pipe"};
        EXPECT_EQ(hosttest::readText(folder.path / "dos" / "Glimsa.Mod"), folder.files.at("v.mod"));
        EXPECT_EQ(
            std::distance(fs::directory_iterator(folder.path / "dos"), fs::directory_iterator{}), 1)
            << "more in dos/ than its module";
        if (folder.devices) {
            // The type is checked as well as the name, since a device replaced by a regular file
            // of the same name would still be listed.
            expected.insert({"full", "null"});
            EXPECT_TRUE(fs::is_character_file(folder.path / "full"));
            EXPECT_TRUE(fs::is_character_file(folder.path / "null"));
        }
        for (const auto& [name, bytes] : folder.files) {
            expected.insert(name);
        }
        // A replaced file such as old.wav is already in the set and stays there once; a new one
        // such as v.mkv is added. Only the first bytes are compared, enough to tell the new
        // content from "an earlier recording".
        for (const auto& [name, start] : c.made) {
            expected.insert(name);
            EXPECT_EQ(hosttest::readText(folder.path / name).substr(0, start.size()), start)
                << name;
        }
        // Equality works both ways: a missing name means that something was removed, an extra one
        // that something was left behind.
        EXPECT_EQ(folder.names(), expected);
        for (const auto& [name, bytes] : folder.files) {
            // Files the row was meant to replace were checked by their start above; all others
            // must still hold their first bytes.
            if (c.made.count(name) == 0) {
                EXPECT_EQ(hosttest::readText(folder.path / name), bytes) << name;
            }
        }
        // The screenshot path "folder/../old.png.mkv" passes through this folder, which must stay
        // empty.
        EXPECT_TRUE(fs::is_empty(folder.path / "folder"));
        EXPECT_TRUE(fs::is_fifo(folder.path / "pipe"));
    }
    fs::remove_all(top);
}

}  // namespace

namespace {

// Four bytes as they stand, not turned into a number. Text that is too short gives an empty
// string, so the comparison fails where substr could have thrown: reading at 40 needs at least 44
// bytes.
std::string littleEndianAt(const std::string& bytes, std::size_t at) {
    return bytes.size() >= at + 4 ? bytes.substr(at, 4) : std::string{};
}

// A newly opened file gets the lowest free descriptor. With 1 or 2 closed at the start, a capture
// could receive that number, and everything printed to the console would then land in it.
TEST(Captures, ClosedStandardStreamsNeverCarryACapture) {
    const fs::path top = fs::temp_directory_path() / ("glimsa-closed-" + std::to_string(getpid()));
    fs::create_directories(top);
    // Runs the show once with the given descriptors closed and returns the bytes of its WAV and
    // trace. The check inside is an EXPECT because a fatal ASSERT can't be used in a function that
    // returns a value.
    const auto run = [&](const std::vector<int>& closed, const std::string& name) {
        const std::string wav = (top / (name + ".wav")).string();
        const std::string trace = (top / (name + ".trace")).string();
        hosttest::ChildProcess child({kShow, "--headless", "--wav", wav, "--trace", trace},
                                     {false, {}, {}, closed});
        EXPECT_EQ(child.wait(std::chrono::seconds(60)), 0) << name;
        return std::make_pair(hosttest::readText(wav), hosttest::readText(trace));
    };
    const auto reference = run({}, "open");
    // Stops here if the reference is no WAV; otherwise two equally empty captures could pass as
    // the same.
    ASSERT_EQ(reference.first.substr(0, 4), "RIFF");
    // Output and error alone, both, and all three streams, as the descriptor a file receives
    // depends on which ones are free.
    for (const auto& closed : std::vector<std::vector<int>>{{1}, {2}, {1, 2}, {0, 1, 2}}) {
        const auto captured = run(closed, "closed");
        // Builds the label for a failure, such as "closed: 1 2".
        std::string which;
        for (const int fd : closed) {
            which.push_back(' ');
            which += std::to_string(fd);
        }
        SCOPED_TRACE("closed:" + which);
        // Byte for byte what a run with its streams open writes: no console text inside.
        EXPECT_TRUE(captured.first == reference.first);
        EXPECT_TRUE(captured.second == reference.second);
    }
    fs::remove_all(top);
}

// A capture given as "-" streams to standard output what its file would hold, and what the
// command prints goes to standard error instead.
TEST(Captures, OnStandardOutputTheyStreamWhatTheFileHolds) {
    const fs::path top = fs::temp_directory_path() / ("glimsa-stream-" + std::to_string(getpid()));
    fs::create_directories(top);
    const std::string file = (top / "file").string();
    const std::string streamed = (top / "streamed").string();
    const std::string errors = (top / "errors.txt").string();
    struct Case {
        const char* option;
        // Each option brings its own comparison, because a streamed WAV differs from the file in
        // its header while a trace does not differ at all.
        std::function<void(const std::string& a, const std::string& b)> same;  // file, stream
    };
    const Case cases[] = {
        {"--wav",
         [](const std::string& a, const std::string& b) {
             // A fatal check leaves only this function, and the loop goes on. The size must be
             // above the 44 header bytes, so that there is sound to compare.
             ASSERT_GT(a.size(), 44u);
             ASSERT_EQ(a.size(), b.size());
             // The sizes of a stream of unknown length; the rest of the header and the sound
             // alike.
             EXPECT_EQ(littleEndianAt(b, 4), std::string(4, '\xFF'));
             // The size fields are at bytes 4 to 7 and 40 to 43. The 32 bytes from 8 to 39 between
             // them and all from 44 on must match the file.
             EXPECT_EQ(littleEndianAt(b, 40), std::string(4, '\xFF'));
             EXPECT_EQ(b.substr(8, 32), a.substr(8, 32));
             EXPECT_TRUE(b.substr(44) == a.substr(44));
         }},
        {"--trace",
         [](const std::string& a, const std::string& b) {
             // A lower limit on the length, so that two empty or cut-off traces do not count as
             // alike.
             ASSERT_GT(a.size(), 1000u);
             EXPECT_TRUE(b == a);
         }},
    };
    // Two options times two commands: four pairs of runs, one to a file and one to standard
    // output.
    for (const Case& c : cases) {
        for (const auto& [command, args] :
             std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {kShow, {"--headless"}},
                 {kPlay, {GLIMSA_BINARY_DIR "/glimsa.mod", "--headless"}}}) {
            SCOPED_TRACE(std::string(c.option) + " " + command);
            std::vector<std::string> toFile = {command};
            toFile.insert(toFile.end(), args.begin(), args.end());
            // Copied before the option is added, so the two command lines differ only in the last
            // argument, the file's path or "-".
            std::vector<std::string> toOutput = toFile;
            toFile.insert(toFile.end(), {c.option, file});
            toOutput.insert(toOutput.end(), {c.option, "-"});
            ASSERT_EQ(hosttest::runToEnd(toFile), 0);
            hosttest::ChildProcess child(toOutput, {false, streamed, errors, {}});
            ASSERT_EQ(child.wait(std::chrono::seconds(60)), 0);
            c.same(hosttest::readText(file), hosttest::readText(streamed));
            // The console text has to turn up here: silence would leave open whether it had been
            // dropped or mixed into the stream.
            EXPECT_FALSE(hosttest::readText(errors).empty());
        }
    }
    fs::remove_all(top);
}

TEST(Captures, ALinkToNoFileYetMakesTheFileWhereItLeadsAndStays) {
    const fs::path top = fs::temp_directory_path() / ("glimsa-link-" + std::to_string(getpid()));
    // Making a link throws when its name already exists, so leftovers have to go first.
    fs::remove_all(top);
    // Only the folder is made, not the files in it. Every link therefore starts out leading to
    // nothing, but to a place where a file can be created.
    fs::create_directories(top / "elsewhere");
    struct Case {
        const char* what;
        fs::path link;
        fs::path leadsTo;  // as the link says it
        fs::path made;     // where the file is then
    };
    const Case cases[] = {
        {"relative", top / "show.wav", "elsewhere/show.wav", top / "elsewhere" / "show.wav"},
        {"absolute", top / "abs.wav", top / "elsewhere" / "abs.wav", top / "elsewhere" / "abs.wav"},
        {"a link to a link", top / "twice.wav", "show-link.wav", top / "elsewhere" / "twice.wav"},
    };
    // Needed by the last case, whose path is twice.wav, then show-link.wav, then
    // elsewhere/twice.wav. A relative target is resolved from the link's own folder, not from the
    // working directory.
    fs::create_symlink("elsewhere/twice.wav", top / "show-link.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_symlink(c.leadsTo, c.link);
        ASSERT_EQ(hosttest::runToEnd({kShow, "--headless", "--wav", c.link.string()}), 0);
        // Writing a temporary file and renaming it over the link would turn the link into a
        // regular file; this check and the next catch that.
        EXPECT_TRUE(fs::is_symlink(c.link));
        EXPECT_EQ(fs::read_symlink(c.link), c.leadsTo);
        // Read by its real path, not through the link, which proves where the file was made.
        EXPECT_EQ(hosttest::readText(c.made.string()).substr(0, 4), "RIFF");
    }
    // The link in the middle of the chain must survive as well, not only the one named on the
    // command line.
    EXPECT_TRUE(fs::is_symlink(top / "show-link.wav"));
    fs::remove_all(top);
}

// The folder already holds glimsa.mkv, and glimsa-1.mkv is added, so the first free name is
// glimsa-2.mkv. One taken number would not show that the search goes on past 1.
TEST(Captures, TheNoDisplayRecordingNeverReplacesAnEarlierOne) {
    const fs::path top =
        fs::temp_directory_path() / ("glimsa-numbered-" + std::to_string(getpid()));
    const Folder folder(top / "run");
    writeText(folder.path / "glimsa-1.mkv", "another earlier video");
    const std::string errors = (top / "errors.txt").string();
    // Names without "=" are removed from the child's environment, so it finds no display even when
    // the test runs on a desktop. No --video is given: the recording is the command's own choice.
    hosttest::ChildProcess child({kShow, "--key", "0:y"}, {false, {}, errors, {}},
                                 {fakeFfmpeg(top / "bin", "works"), "DISPLAY", "WAYLAND_DISPLAY",
                                  "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"},
                                 folder.path.string());
    EXPECT_EQ(child.wait(std::chrono::seconds(60)), 0);
    const std::string said = hosttest::readText(errors);
    EXPECT_NE(said.find("recording the show to glimsa-2.mkv instead"), std::string::npos) << said;
    // The message holds the path with its links resolved, so the expected one is made canonical
    // too; the temporary folder may itself be reached through a link.
    EXPECT_NE(said.find("the show was recorded to " + fs::canonical(folder.path).string() +
                        "/glimsa-2.mkv"),
              std::string::npos)
        << said;
    EXPECT_EQ(hosttest::readText(folder.path / "glimsa.mkv"), "an earlier video");
    EXPECT_EQ(hosttest::readText(folder.path / "glimsa-1.mkv"), "another earlier video");
    EXPECT_EQ(hosttest::readText(folder.path / "glimsa-2.mkv"), "stand-in video");
    fs::remove_all(top);
}

}  // namespace
