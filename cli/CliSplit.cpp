// tessaril-cli split: the split export worker on the console. The console plays the export
// dialog's two roles: a progress window (IMessageWindow) and the message boxes that ask how
// to start when the package already exists.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "cli/ArgParser.h"
#include "cli/CliOpen.h"
#include "cli/Commands.h"
#include "mapview/MapManage.h"
#include "platform/FileSystem.h"
#include "platform/FormatText.h"
#include "platform/MessageBox.h"
#include "platform/TextTable.h"
#include "platform/WindowMessage.h"
#include "raster/SampleDepth.h"
#include "split/package/SplitNames.h"
#include "split/SplitWorker.h"

namespace {

enum class Preset { Ask, Continue, Recut, Cancel };

// Answers the start-up questions from the options, or on the terminal, or with Cancel.
class ConsoleMessageBox : public IMessageBoxService {
public:
    ConsoleMessageBox(Preset preset, std::FILE* err) : preset_(preset), err_(err) {}

    MbResult Show(const std::string& text, const std::string& caption, MbIcon, MbButtons buttons,
                  void*) override {
        std::fprintf(err_, "%s: %s\n", caption.c_str(), text.c_str());
        if (buttons == MbButtons::Ok) return MbResult::Ok;
        const bool threeWay = buttons == MbButtons::YesNoCancel;
        const bool yesNo = buttons == MbButtons::YesNo;
        MbResult r = yesNo ? MbResult::No : MbResult::Cancel;  // closing the box
        switch (preset_) {
            case Preset::Continue:
                r = threeWay ? MbResult::Yes : MbResult::No;
                break;
            case Preset::Recut:
                if (threeWay || yesNo) r = threeWay ? MbResult::No : MbResult::Yes;
                break;
            case Preset::Cancel:
                break;
            case Preset::Ask:
                if (isatty(STDIN_FILENO)) return AskOnTerminal(buttons);
                std::fprintf(err_,
                             "(standard input is not a terminal: answering %s; choose with "
                             "--continue, --recut or --cancel)\n",
                             Name(r));
                return r;
        }
        std::fprintf(err_, "-> %s\n", Name(r));
        return r;
    }

private:
    static const char* Name(MbResult r) {
        switch (r) {
            case MbResult::Yes:
                return "Yes";
            case MbResult::No:
                return "No";
            case MbResult::Ok:
                return "OK";
            default:
                return "Cancel";
        }
    }

    MbResult AskOnTerminal(MbButtons buttons) {
        const bool cancel = buttons != MbButtons::YesNo;
        for (;;) {
            std::fprintf(err_, cancel ? "[y]es / [n]o / [c]ancel? " : "[y]es / [n]o? ");
            std::fflush(err_);
            char line[64];
            if (!std::fgets(line, sizeof line, stdin))
                return cancel ? MbResult::Cancel : MbResult::No;
            const char c = line[0] | 0x20;
            if (c == 'y') return MbResult::Yes;
            if (c == 'n') return MbResult::No;
            if (c == 'c' && cancel) return MbResult::Cancel;
        }
    }

    Preset preset_;
    std::FILE* err_;
};

// The progress window: level, tile and remaining time, redrawn in place on a terminal and
// one line per finished level otherwise.
class ConsoleProgressWindow : public IMessageWindow {
public:
    explicit ConsoleProgressWindow(std::FILE* out) : out_(out), tty_(isatty(fileno(out))) {}

    intptr_t SendWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        if (message == WM_SPLIT_PROGRESS && lParam == kProgressTile) {
            last_ = *reinterpret_cast<const SplitProgress*>(wParam);
            pending_ = true;  // shown with the estimate that follows
        } else if (message == WM_SPLIT_TIMING) {
            if (lParam == kTimingEstimate) {
                seconds_ = static_cast<int32_t>(static_cast<uint32_t>(wParam));
                if (pending_) Show(false);
            } else if (lParam == kTimingEnd) {
                // A resume with nothing left to do reports its last tile without an estimate.
                if (pending_) Show(true);
                EndLine();
            }
        } else if (message == kBmSetCheck && lParam == kBlackBgCheckBoxId) {
            EndLine();
            std::fprintf(out_, "black background removal: %s (as the package was begun)\n",
                         wParam ? "on" : "off");
        }
        return 0;
    }

private:
    void Show(bool force) {
        pending_ = false;
        const SplitProgress& p = last_;
        if (p.tilesInLevel <= 0) return;
        const bool levelDone = p.tileNumber == p.tilesInLevel;
        if (!tty_ && !levelDone) return;
        if (!force && tty_ && !levelDone && ++shown_ % 4 != 1) return;  // spare the terminal
        const bool complete = levelDone && p.levelNumber == p.levelCount;
        const int percent = static_cast<int>(int64_t{p.tileNumber} * 100 / p.tilesInLevel);
        char bar[21];
        for (int i = 0; i < 20; ++i) bar[i] = i < percent / 5 ? '#' : '.';
        bar[20] = '\0';
        const std::string status = FormatText(Tr(txt::kCliSplitLevelFmt), p.levelNumber - 1,
                                              p.levelCount - 1, p.tileNumber, p.tilesInLevel);
        const int32_t s = seconds_ < 0 ? 0 : seconds_;
        std::fprintf(out_, "%s[%s] %3d%%  %s  %02d:%02d:%02d%s", tty_ ? "\r" : "", bar, percent,
                     status.c_str(), s / 3600, s % 3600 / 60, s % 60, tty_ ? "\x1b[K" : "\n");
        if (complete) {
            EndLine();
            std::fprintf(out_, "%s\n", Tr(txt::kSplitCompleted));
        }
        lineOpen_ = tty_;
        std::fflush(out_);
    }
    void EndLine() {
        if (lineOpen_) std::fputc('\n', out_);
        lineOpen_ = false;
    }

    std::FILE* out_;
    bool tty_;
    bool lineOpen_ = false;
    bool pending_ = false;
    int shown_ = 0;
    int32_t seconds_ = 0;
    SplitProgress last_;
};

// Ctrl+C (and a polite kill) press the Stop button: the tile in hand is finished and the
// package stays resumable. A second Ctrl+C ends the process at once.
std::atomic<CLargeImage*> g_stopTarget{nullptr};
std::atomic<int> g_stopSeen{0};  // also before the job has begun (opening a large image)
extern "C" void OnStopSignal(int) {
    g_stopSeen.store(1);
    if (CLargeImage* image = g_stopTarget.load()) image->stopRequested.store(1);
}

// The stop signals for the whole command, from its first step on.
class StopSignals {
public:
    StopSignals() {
        g_stopSeen = 0;
        g_stopTarget = nullptr;
        struct sigaction stop {};
        stop.sa_handler = OnStopSignal;
        stop.sa_flags = SA_RESETHAND;
        sigemptyset(&stop.sa_mask);
        sigaction(SIGINT, &stop, &oldInt_);
        sigaction(SIGTERM, &stop, &oldTerm_);
    }
    ~StopSignals() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        g_stopTarget = nullptr;
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // From now on a stop reaches the job; one that came earlier is passed on.
    void Target(CLargeImage* image) {
        g_stopTarget = image;
        if (image != nullptr && g_stopSeen.load() != 0) image->stopRequested.store(1);
    }
    bool Seen() const { return g_stopSeen.load() != 0; }

private:
    struct sigaction oldInt_ {}, oldTerm_{};
};

bool ParseCount(const std::string& text, uint64_t* value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *value = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

// The command line of a split.
struct SplitOptions {
    Preset preset = Preset::Ask;
    bool deleteBlack = false;
    bool partSizeGiven = false;
    uint64_t partSize = 2097152000ULL;
    uint64_t saveInterval = 60000;
    bool quiet = false;
    std::string imagePath;  // full paths (see ParseSplitOptions)
    std::string folder;
};

// False on a wrong command line (explained on err when ParseCli or a conflict says why).
bool ParseSplitOptions(const CliArgs& args, SplitOptions* o, std::FILE* err) {
    ParsedCli p;
    const std::vector<CliOption> options = {
        {"continue", 0, true},
        {"recut", 0, true},
        {"cancel", 0, true},
        {"delete-black-bg", 0, true},
        {"part-size", 1, true},
        {"save-interval", 1, true},
        {"quiet"},
    };
    if (!ParseCli("split", args, options, &p, err)) return false;
    for (const auto& [a, values] : p.given) {
        const Preset chosen = a == "continue" ? Preset::Continue
                              : a == "recut"  ? Preset::Recut
                              : a == "cancel" ? Preset::Cancel
                                              : Preset::Ask;
        if (chosen != Preset::Ask) {
            if (o->preset != Preset::Ask && o->preset != chosen) {
                std::fprintf(err,
                             "tessaril-cli split: --continue, --recut and --cancel exclude "
                             "each other\n");
                return false;
            }
            o->preset = chosen;
        } else if (a == "delete-black-bg") {
            o->deleteBlack = true;
        } else if (a == "part-size") {
            if (!ParseCount(values[0], &o->partSize)) return false;
            o->partSizeGiven = true;
        } else if (a == "save-interval") {
            if (!ParseCount(values[0], &o->saveInterval) || o->saveInterval > UINT32_MAX)
                return false;
        }
    }
    if (p.positional.size() != 2) return false;
    o->quiet = p.Has("quiet");
    // The configuration records both paths and digests the source path: full paths make
    // them independent of the working directory, as the desktop's dialogs are.
    o->imagePath = AbsolutePathForCli(p.positional[0]);
    o->folder = AbsolutePathForCli(p.positional[1]);
    return true;
}

// The image opened as File › Open does and found exportable, the output folder made.
bool OpenForSplit(CMapManage& manager, const SplitOptions& o, std::FILE* err) {
    if (!OpenImageForCli(manager, o.imagePath, err)) return false;
    if (WarnIfTurnedPairMismatched(o.imagePath, err)) return false;
    if (!RequireExportable(manager, o.imagePath, err)) return false;
    // Unlike the dialog, which refuses a missing folder, a script names the folder to fill.
    return CreateOutputFolderForCli(o.folder, err);
}

// The job's fields, as the export dialog sets them, with notes on err about settings that
// have no effect on this image.
void SetUpSplitJob(CLargeImage& image, const SplitOptions& o, IMessageWindow* window,
                   std::FILE* err) {
    image.outputFolder = o.folder;
    image.tileWidth = image.tileHeight = 256;
    image.progressWindow = window;
    image.stopRequested = 0;
    bool deleteBlack = o.deleteBlack;
    if (deleteBlack && image.bandCount == 1) {
        std::fprintf(err, "note: %s\n", Tr(txt::kSplitBlackBgNoEffect));
        deleteBlack = false;
    }
    image.deleteBlackBG = deleteBlack ? 1 : 0;
    // The tiles are 8-bit; say so before wider samples are clamped.
    if (const std::string note = WideSampleNote(image); !note.empty())
        std::fprintf(err, "note: %s\n", note.c_str());
    image.partSize = o.partSize;
    // Without --part-size a continued package keeps the part size it was begun with.
    image.takeRecordedPartSize = !o.partSizeGiven;
    image.saveInterval = static_cast<uint32_t>(o.saveInterval);
}

// How the job ended, on out (the package) and err (what went wrong): the exit status.
int ReportSplit(const SplitOutcome& outcome, const CLargeImage& image, const std::string& folder,
                std::FILE* out, std::FILE* err) {
    const std::string dir = MakeSplitNames(image.filePath, folder).imageDir;
    switch (outcome.end) {
        case SplitEnd::Complete:
            std::fprintf(out, "%s: %s (%d tiles)\n",
                         outcome.folderMode ? "tile folders" : "package", dir.c_str(),
                         image.tileTotal);
            if (outcome.folderMode)
                std::fprintf(err,
                             "note: the package files could not be opened; the tiles are "
                             "plain JPEG files in folders\n");
            if (outcome.unreadTiles > 0)
                std::fprintf(
                    err, "warning: %s\n",
                    FormatText(Tr(txt::kSplitUnreadTiles),
                               static_cast<int>(std::min<int64_t>(outcome.unreadTiles, INT32_MAX)))
                        .c_str());
            return 0;
        case SplitEnd::Declined:
            if (outcome.packageComplete) {
                std::fprintf(out, "package: %s (already complete)\n", dir.c_str());
                return 0;
            }
            if (!outcome.reason.empty()) std::fprintf(err, "%s\n", outcome.reason.c_str());
            std::fprintf(err, "cancelled: the package in %s was left as it was\n", dir.c_str());
            return 1;
        case SplitEnd::Stopped:
            if (outcome.folderMode) {
                std::fprintf(err, "stopped: the tile folders in %s are incomplete\n", dir.c_str());
                return 130;
            }
            std::fprintf(err,
                         "stopped after level %d, row %d, column %d; run again with "
                         "--continue to finish the package\n",
                         image.lastLevel, image.lastRow, image.lastColumn);
            return 130;
        case SplitEnd::Failed:
            break;
    }
    std::fprintf(err, "split failed: %s\n", outcome.reason.c_str());
    return 1;
}

}  // namespace

const char* const kSplitUsage =
    "usage: tessaril-cli split IMAGE FOLDER [--delete-black-bg]\n"
    "                          [--continue | --recut | --cancel]\n"
    "                          [--part-size BYTES] [--save-interval MS] [--quiet]\n"
    "  cut the image into a tile package in FOLDER/<name>/ (FOLDER is created when missing)\n"
    "  --quiet  no progress and no report on standard output; errors and notes still go to\n"
    "           standard error, and the exit status tells the outcome\n";

int CliSplit(const CliArgs& args, std::FILE* out, std::FILE* err) {
    SplitOptions o;
    if (!ParseSplitOptions(args, &o, err)) return CliUsageError(kSplitUsage, err);
    if (o.quiet) out = QuietSink();

    StopSignals signals;
    CMapManage manager;
    if (!OpenForSplit(manager, o, err)) return 1;

    CLargeImage& image = manager.image;
    ConsoleProgressWindow window(out);
    ConsoleMessageBox questions(o.preset, err);
    SetUpSplitJob(image, o, &window, err);

    IMessageBoxService* previousBox = GetMessageBoxService();
    SetMessageBoxService(&questions);
    signals.Target(&image);
    // Stopped while the image was being opened: the package is left as it was.
    if (signals.Seen()) {
        SetMessageBoxService(previousBox);
        image.progressWindow = nullptr;
        std::fprintf(err, "stopped before the job began: the package in %s was left as it was\n",
                     MakeSplitNames(image.filePath, o.folder).imageDir.c_str());
        return 130;
    }

    const SplitOutcome outcome = RunSplitJob(image);

    signals.Target(nullptr);
    SetMessageBoxService(previousBox);
    image.progressWindow = nullptr;
    return ReportSplit(outcome, image, o.folder, out, err);
}
