// tessaril-cli serve: a package shown in the browser, served from disk until Ctrl+C.
#include <signal.h>

#include <cstdlib>

#include "cli/ArgParser.h"
#include "cli/CliOpen.h"
#include "cli/Commands.h"
#include "platform/FileSystem.h"
#include "platform/FormatText.h"
#include "platform/TextTable.h"
#include "serve/LivePackage.h"
#include "serve/PackageServer.h"

// Printed by CliUsageError on any wrong command line.
const char* const kServeUsage =
    "usage: tessaril-cli serve FOLDER [--port N] [--bind ADDRESS]\n"
    "  show the package in FOLDER in a web browser: serves its page, its facts\n"
    "  (/package.json) and its tiles (/tiles/LEVEL/ROW/COLUMN.jpg) from disk until Ctrl+C.\n"
    "  A package still being written is shown as far as it is stored. ADDRESS is\n"
    "  127.0.0.1 unless given; port 8080 unless given, 0 for any free port.\n";

namespace {
constexpr int kDefaultPort = 8080;

// On failure the port is left unchanged. A value of 0 is accepted, so the system picks the port.
bool ParsePort(const std::string& text, int* port) {
    long v = 0;
    if (!ParseNumberInRange(text, 0, 65535, &v)) return false;
    *port = static_cast<int>(v);
    return true;
}
}  // namespace

int CliServe(const CliArgs& args, std::FILE* out, std::FILE* err) {
    ParsedCli p;
    if (!ParseCli("serve", args, {{"port", 1}, {"bind", 1}}, &p, err) ||
        p.positional.size() != 1)
        return CliUsageError(kServeUsage, err);
    const std::string folderArg = p.positional[0];
    const std::string address = p.Value("bind", "127.0.0.1");
    int port = kDefaultPort;
    // An empty --bind value is refused. The port is parsed only when --port was given, and
    // otherwise stays 8080.
    if (address.empty() || (p.Has("port") && !ParsePort(p.Value("port"), &port)))
        return CliUsageError(kServeUsage, err);
    const std::string folder = AbsolutePathForCli(folderArg);
    // A folder that is not a package is refused before any signal is blocked or any socket is
    // opened.
    if (!LooksLikePackage(folder)) {
        std::fprintf(err, "%s\n", FormatText(Tr(txt::kServeNoPackage), folder.c_str()).c_str());
        return 1;
    }

    // Ctrl+C, a hangup or a terminate end the server from this thread; the serving threads,
    // started below, inherit the blocked signals and never see them.
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, s);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    PackageServer server(folder);
    std::string why;
    // Bind reports the address, the port and its reason, and the command exits with 1.
    if (!server.Bind(address, port, &why)) {
        std::fprintf(
            err, "%s\n",
            FormatText(Tr(txt::kServeCannotListen), address.c_str(), port, why.c_str()).c_str());
        return 1;
    }
    // A missing leaflet.js is only a warning, and serving goes on.
    if (!PathExists(JoinPath(LeafletFolder(), "leaflet.js")))
        std::fprintf(err, "%s\n",
                     FormatText(Tr(txt::kServeNoLeaflet), LeafletFolder().c_str()).c_str());
    // Start gives no reason, so the same message is printed with an empty reason.
    if (!server.Start()) {
        std::fprintf(err, "%s\n",
                     FormatText(Tr(txt::kServeCannotListen), address.c_str(), port, "").c_str());
        return 1;
    }
    std::fprintf(
        out, "%s\n",
        FormatText(Tr(txt::kServeListening), folder.c_str(), server.Url().c_str()).c_str());
    // Flushed so the address shows at once, even through a pipe, because the thread then blocks in
    // sigwait.
    std::fflush(out);
    int signal = 0;
    // Any of the three blocked signals ends the wait the same way: the server is stopped and the
    // exit status is 0.
    sigwait(&stops, &signal);
    server.Stop();
    return 0;
}
