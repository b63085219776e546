// A check run meeting a new disc, with every file call failed in turn, once and for
// good (a full disc): the settings update, the registry append, the catalogue build
// and its rename into place. Read back by python3-dbf and index_dump, every control
// table is as before or as after, the catalogue absent or whole, and the next pass
// finishes the work without issuing a name twice.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/check_run.h"
#include "data/reporter.h"
#include "data/run_abort.h"
#include "data/xbase_engine.h"
#include "platform/table_test_support.h"
#include "platform/xbase/file_system.h"
#include "support/failing_file_system.h"
#include "support/screen_fixture.h"

using namespace table_test;
namespace fs = std::filesystem;

namespace {

// The engine's reports, kept beside what the screen shows.
class KeptReports : public data::Reporter {
  public:
    void engineReport(std::string_view message) override { (text += message) += '\n'; }
    void complaint(std::string_view message) override { (text += message) += '\n'; }
    std::string text;
};

// One check run in a child process (each starts from a fresh engine), in `folder`,
// with call `failAt` failing (0: none). Runs may go on side by side: a run that
// cannot create its catalogue waits a while before it gives up.
struct ChildRun {
    pid_t pid = -1;
    int output = -1;
};

ChildRun startCheck(const std::string& folder, unsigned failAt, bool persistent) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        test_support::FailingFileSystem files;
        files.failAt(failAt, persistent);
        std::string said = "?";
        KeptReports reports;
        data::installReporter(&reports);
        if (chdir(folder.c_str()) == 0) {
            platform::xbase::FileSystemOverride use(files);
            try {
                runCheckAndIndex();
            } catch (const data::RunAbort&) {
            }
            data::closeAllTables();
            said = files.failed() ? "F" : "C";
            for (int row = 1; row <= 25; ++row) {
                for (int column = 1; column <= 80; ++column)
                    said += static_cast<char>(
                        platform::textService().cells()[((row - 1) * 80 + column - 1) * 2]);
                said += '\n';
            }
            said += reports.text;
        }
        const ssize_t ignored = write(channel[1], said.data(), said.size());
        (void)ignored;
        _exit(0);
    }
    close(channel[1]);
    return {child, channel[0]};
}

// What the run's screen and the engine's reports said; `failed` tells whether a call
// did fail.
std::string finishCheck(const ChildRun& run, bool& failed) {
    std::string said;
    char buffer[4096];
    ssize_t n;
    while ((n = read(run.output, buffer, sizeof buffer)) > 0) said.append(buffer, n);
    close(run.output);
    int status = 0;
    waitpid(run.pid, &status, 0);
    failed = !said.empty() && said[0] == 'F';
    return said.empty() ? said : said.substr(1);
}

std::string checkInChild(const std::string& folder, unsigned failAt, bool persistent,
                         bool& failed) {
    return finishCheck(startCheck(folder, failAt, persistent), failed);
}

// A folder of the working state: control tables and catalogues, as the independent
// readers see them: "HIGHNDX", "REGISTRY" (name:listing length per record) and
// "CATALOGUES" (each catalogue's name and file names, with its index order).
std::map<std::string, std::map<std::string, std::string>> readStates(
    const std::vector<std::string>& folders) {
    std::string script =
        "import dbf, glob, os, subprocess\n"
        "for folder in [";
    for (const std::string& f : folders) script += "'" + f + "',";
    script +=
        "]:\n"
        "    s = dbf.Table(folder + '/CTL/_GSET.DBF'); s.open()\n"
        "    print(folder, 'HIGHNDX', s[0].highndx); s.close()\n"
        "    r = dbf.Table(folder + '/CTL/_CDNDX.DBF'); r.open()\n"
        "    print(folder, 'REGISTRY', ' '.join('%s:%d' % (x.ndxfile.strip(), len(x.rootdir))"
        " for x in r)); r.close()\n"
        "    cats = []\n"
        "    for path in sorted(glob.glob(folder + '/DISKINFO/CD*.DBF')):\n"
        "        c = dbf.Table(path); c.open()\n"
        "        keys = subprocess.run(['index_dump', '--type=char', path[:-3] + 'CDX',"
        " 'FILENAME'], capture_output=True, text=True).stdout.split()\n"
        "        cats.append('%s=%s/%s' % (os.path.basename(path), ','.join(x.filename.strip()"
        " for x in c), ','.join(keys[0::2])))\n"
        "        c.close()\n"
        "    print(folder, 'CATALOGUES', ' '.join(cats))\n";
    int status = 0;
    const std::string out = python(script, &status);
    EXPECT_EQ(status, 0) << out;
    std::map<std::string, std::map<std::string, std::string>> states;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        start = end + 1;
        const size_t a = line.find(' '), b = line.find(' ', a + 1);
        if (b == std::string::npos) continue;
        states[line.substr(0, a)][line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
    }
    return states;
}

void writeFile(const std::string& path, const std::string& text) {
    writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string lastWord(const std::string& words) {
    return words.substr(words.rfind(' ') + 1);
}

std::string allButLast(const std::string& words) {
    const size_t space = words.rfind(' ');
    return space == std::string::npos ? "" : words.substr(0, space);
}

class CheckRunFaults : public ScreenTest {};

}  // namespace

TEST_F(CheckRunFaults, EveryFailingCallLeavesWholeTablesAndTheNextPassFinishes) {
    TempDir work;
    const std::string start = work.file("start");
    // Two discs in turn in drive E: the first is registered before the failures
    // start, the second is the new disc of every failing run.
    fs::create_directories(work.file("disc1/DOCS"));
    writeFile(work.file("disc1/README.TXT"), "one");
    fs::create_directories(work.file("disc2/SUB"));
    for (const char* name : {"ALPHA.TXT", "BETA.DOC", "SUB/GAMMA.EXE"})
        writeFile(work.file("disc2/") + name, name);
    const std::string tool = std::string(TALLISK_BINARY_DIR) + "/app/tallisk-tool ";
    int status = 0;
    const std::string made =
        run(tool + "init " + quote(start) + " && " + tool + "add-drive " + quote(start) + " E 0",
            &status);
    ASSERT_EQ(status, 0) << made;
    fs::create_directory(start + "/DISKINFO");
    bool failed = false;
    setenv("TALLISK_DRIVES", ("E=" + work.file("disc1")).c_str(), 1);
    checkInChild(start, 0, false, failed);
    setenv("TALLISK_DRIVES", ("E=" + work.file("disc2")).c_str(), 1);

    // The clean run gives the state after; the start folder is the state before.
    const std::string clean = work.file("clean");
    fs::copy(start, clean, fs::copy_options::recursive);
    const std::string cleanScreen = checkInChild(clean, 0, false, failed);
    ASSERT_FALSE(failed);

    struct Attempt {
        std::string label, folder, next, screen;
        bool persistent = false;
    };
    std::vector<Attempt> attempts;
    constexpr unsigned kSideBySide = 48;
    for (const bool persistent : {false, true}) {
        bool finished = false;
        for (unsigned first = 1; !finished && first < 5000; first += kSideBySide) {
            std::vector<Attempt> batch;
            std::vector<ChildRun> runs;
            for (unsigned n = first; n < first + kSideBySide; ++n) {
                Attempt a;
                a.label = (persistent ? "calls from " : "call ") + std::to_string(n);
                a.persistent = persistent;
                a.folder = work.file((persistent ? "p" : "t") + std::to_string(n));
                a.next = a.folder + "-next";
                fs::copy(start, a.folder, fs::copy_options::recursive);
                runs.push_back(startCheck(a.folder, n, persistent));
                batch.push_back(a);
            }
            std::vector<Attempt> failing;
            for (size_t i = 0; i < batch.size(); ++i) {
                batch[i].screen = finishCheck(runs[i], failed);
                if (!finished && !failed) {
                    EXPECT_EQ(batch[i].screen, cleanScreen) << batch[i].label;
                    EXPECT_GT(first + i, 20u) << "the run made fewer calls than expected";
                    finished = true;
                }
                if (!finished) failing.push_back(batch[i]);
            }
            runs.clear();
            for (const Attempt& a : failing) {
                fs::copy(a.folder, a.next, fs::copy_options::recursive);
                runs.push_back(startCheck(a.next, 0, false));
            }
            for (const ChildRun& r : runs) finishCheck(r, failed);
            attempts.insert(attempts.end(), failing.begin(), failing.end());
        }
    }
    ASSERT_GT(attempts.size(), 40u);

    std::vector<std::string> folders = {start, clean};
    for (const Attempt& a : attempts) {
        folders.push_back(a.folder);
        folders.push_back(a.next);
    }
    auto states = readStates(folders);
    const auto& before = states[start];
    const auto& after = states[clean];
    ASSERT_NE(before.at("HIGHNDX"), after.at("HIGHNDX"));
    ASSERT_NE(before.at("REGISTRY"), after.at("REGISTRY"));
    ASSERT_NE(before.at("CATALOGUES"), after.at("CATALOGUES"));
    for (const Attempt& a : attempts) {
        const auto& state = states[a.folder];
        const std::string high = state.at("HIGHNDX"), registry = state.at("REGISTRY"),
                          catalogues = state.at("CATALOGUES");
        EXPECT_TRUE(high == before.at("HIGHNDX") || high == after.at("HIGHNDX"))
            << a.label << ": HIGHNDX " << high;
        EXPECT_TRUE(registry == before.at("REGISTRY") || registry == after.at("REGISTRY"))
            << a.label << ": registry " << registry;
        EXPECT_TRUE(catalogues == before.at("CATALOGUES") || catalogues == after.at("CATALOGUES"))
            << a.label << ": catalogues " << catalogues;
        // A failure is never silent: a run that could not do all its work says so, and
        // so does one on a full disc even where nothing was lost yet. (A read that
        // failed once may have been read again.)
        const bool done = registry == after.at("REGISTRY") && catalogues == after.at("CATALOGUES");
        EXPECT_TRUE((done && !a.persistent) || a.screen != cleanScreen) << a.label;
        // The next pass registers the disc once and puts its whole catalogue in place,
        // perhaps under the next name when the failed run had used one up.
        const auto& next = states[a.next];
        const std::string nextRegistry = next.at("REGISTRY");
        EXPECT_EQ(allButLast(nextRegistry), before.at("REGISTRY")) << a.label;
        const std::string entry = lastWord(nextRegistry);  // NAME:length
        // HIGHNDX may lag behind a row the failed run wrote, but no name is issued twice.
        const std::string issued = entry.substr(0, entry.find(':') + 1);
        EXPECT_EQ(nextRegistry.find(issued), nextRegistry.rfind(issued))
            << a.label << ": " << nextRegistry;
        EXPECT_EQ(entry.substr(entry.find(':')),
                  after.at("REGISTRY").substr(after.at("REGISTRY").rfind(':')))
            << a.label << ": " << nextRegistry;
        const std::string newCatalogue = lastWord(after.at("CATALOGUES"));
        EXPECT_NE(next.at("CATALOGUES")
                      .find(entry.substr(0, entry.find(':')) +
                            newCatalogue.substr(newCatalogue.find('='))),
                  std::string::npos)
            << a.label << ": " << next.at("CATALOGUES");
    }
}
