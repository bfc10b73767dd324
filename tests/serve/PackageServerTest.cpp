// The preview server over real packages made by tessaril-cli split: tiles equal what
// `extract` writes, nothing outside the package can be reached, many clients at once, and a
// package that is still being written is served as far as it is stored.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "cli/CliSplitFixture.h"
#include "platform/FileSystem.h"
#include "serve/LivePackage.h"
#include "serve/PackageServer.h"
#include "split/package/PackageReader.h"

namespace {

// One request sent byte for byte as written (no client tidies the path), answered with the
// status code and the body; -1 when no answer came within ten seconds.
std::pair<int, std::string> RawGet(int port, const std::string& path) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const std::string request =
            "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
            char buf[65536];
            ssize_t n;
            while ((n = recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, size_t(n));
        }
    }
    close(fd);
    int status = -1;
    if (answer.compare(0, 9, "HTTP/1.1 ") == 0) status = std::atoi(answer.c_str() + 9);
    const size_t body = answer.find("\r\n\r\n");
    return {status, body == std::string::npos ? std::string() : answer.substr(body + 4)};
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A package of a small image, served in this process on a free port of 127.0.0.1.
struct ServedPackage {
    CliSplitFixture fx;
    std::unique_ptr<PackageServer> server;

    explicit ServedPackage(int w = 900, int h = 700, int bands = 3) : fx(w, h, bands) {
        const CliResult r = fx.Split("");
        EXPECT_EQ(r.status, 0) << r.err;
    }
    void Serve(const std::string& folder = "") {
        server = std::make_unique<PackageServer>(folder.empty() ? fx.Dir() : folder);
        std::string why;
        ASSERT_TRUE(server->Bind("127.0.0.1", 0, &why)) << why;
        ASSERT_TRUE(server->Start());
    }
    httplib::Client Client() const { return httplib::Client("127.0.0.1", server->Port()); }
};

TEST(PackageServer, EveryTileIsWhatExtractWrites) {
    ServedPackage s;
    s.Serve();
    const LoadedPackage p = LoadPackage(s.fx.Dir());
    ASSERT_GE(p.levels.size(), 3u);
    httplib::Client client = s.Client();
    int tiles = 0;
    for (size_t level = 0; level < p.levels.size(); ++level) {
        const std::string out = s.fx.temp.File("extract" + std::to_string(level));
        const CliResult r = RunCli("extract " + ShellQuote(s.fx.Dir()) + " --level " +
                                   std::to_string(level) + " " + ShellQuote(out));
        ASSERT_EQ(r.status, 0) << r.err;
        for (int32_t i = 0; i < p.levels[level].rows; ++i) {
            for (int32_t j = 0; j < p.levels[level].columns[size_t(i)]; ++j) {
                const std::string name = std::to_string(i) + "x" + std::to_string(j) + ".jpg";
                const auto res = client.Get("/tiles/" + std::to_string(level) + "/" +
                                            std::to_string(i) + "/" + std::to_string(j) + ".jpg");
                ASSERT_TRUE(res) << name;
                EXPECT_EQ(res->status, 200) << level << "/" << name;
                EXPECT_EQ(res->get_header_value("Content-Type"), "image/jpeg");
                EXPECT_TRUE(res->body == ReadFileBytes(JoinPath(out, name)))
                    << "level " << level << " tile " << name << " differs from extract's";
                ++tiles;
            }
        }
    }
    EXPECT_EQ(tiles, p.TilesInLevels());
}

TEST(PackageServer, NothingOutsideThePackageIsServed) {
    ServedPackage s;
    s.Serve();
    const LoadedPackage p = LoadPackage(s.fx.Dir());
    const std::string levels = std::to_string(p.levels.size());
    const std::string rows0 = std::to_string(p.levels[0].rows);
    const std::string columns0 = std::to_string(p.levels[0].columns[0]);
    // A file beside the package's folder that no request may reach.
    ASSERT_TRUE(WriteFileBytes(s.fx.temp.File("out/secret.txt"), "secret"));
    const char* const paths[] = {
        // beyond the grids
        "/tiles/0/0/COLUMNS.jpg", "/tiles/0/ROWS/0.jpg", "/tiles/LEVELS/0/0.jpg",
        "/tiles/0/0/-1.jpg", "/tiles/0/0/4294967296.jpg", "/tiles/0/0/99999999999999.jpg",
        "/tiles/0/0/0.png", "/tiles/0/0/0.jpg/", "/tiles/0/0/x.jpg", "/tiles/0/0.jpg",
        // the package's own files by name, and paths that climb out
        "/地图.pack", "/地图.sko", "/%E5%9C%B0%E5%9B%BE.pack", "/tiles/../地图.sko",
        "/tiles/0/0/../../../地图.pack", "/../secret.txt", "/tiles/%2e%2e/%2e%2e/secret.txt",
        "/%2e%2e/secret.txt", "/..%2fsecret.txt", "/tiles/0/0/..%2f..%2f..%2f..%2fsecret.txt",
        "/leaflet/../../../../etc/passwd", "/leaflet/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
        "/leaflet/leaflet.js/../../../etc/passwd", "/leaflet/images/../../../../etc/passwd",
        "/leaflet/.", "/leaflet/", "//etc/passwd", "/etc/passwd", "/secret.txt",
        "/index.html/../../secret.txt", "/preview.js%00.txt"};
    for (std::string path : paths) {
        for (const auto& [word, value] : {std::pair<std::string, std::string>{"COLUMNS", columns0},
                                          {"ROWS", rows0},
                                          {"LEVELS", levels}}) {
            if (const size_t at = path.find(word); at != std::string::npos)
                path.replace(at, word.size(), value);
        }
        const auto [status, body] = RawGet(s.server->Port(), path);
        EXPECT_TRUE(status == 404 || status == 400) << path << ": " << status;
        EXPECT_EQ(body.find("secret"), std::string::npos) << path;
        EXPECT_EQ(body.find("root:"), std::string::npos) << path;
    }
    // The same server answers what lies inside.
    for (const char* path : {"/", "/package.json", "/tiles/0/0/0.jpg", "/preview.js"})
        EXPECT_EQ(RawGet(s.server->Port(), path).first, 200) << path;
}

// Browsers keep a tile and ask again with its tag; the tag follows the bytes.
TEST(PackageServer, TilesCarryTagsAndAnswerUnchangedOnes) {
    ServedPackage s;
    s.Serve();
    httplib::Client client = s.Client();
    const auto first = client.Get("/tiles/0/0/0.jpg");
    ASSERT_TRUE(first);
    const std::string tag = first->get_header_value("ETag");
    ASSERT_EQ(tag.size(), 18u) << tag;
    EXPECT_EQ(first->get_header_value("Cache-Control"), "no-cache");
    EXPECT_NE(client.Get("/tiles/0/0/1.jpg")->get_header_value("ETag"), tag);

    const std::pair<std::string, int> cases[] = {{tag, 304},
                                                 {"W/" + tag, 304},
                                                 {"\"x\", " + tag, 304},
                                                 {"*", 304},
                                                 {"\"0000000000000000\"", 200},
                                                 {tag.substr(1), 200}};
    for (const auto& [header, status] : cases) {
        const auto res = client.Get("/tiles/0/0/0.jpg", {{"If-None-Match", header}});
        ASSERT_TRUE(res) << header;
        EXPECT_EQ(res->status, status) << header;
        EXPECT_EQ(res->body.empty(), status == 304) << header;
    }
}

TEST(PackageServer, ManyClientsAtOnceGetTheirTiles) {
    ServedPackage s;
    s.Serve();
    const LoadedPackage p = LoadPackage(s.fx.Dir());
    std::vector<std::string> paths, bytes;
    for (int64_t n = 0; n < p.TilesInLevels(); ++n) {
        int32_t l, i, j;
        ASSERT_TRUE(p.TilePosition(n, &l, &i, &j));
        std::vector<uint8_t> jpeg;
        ASSERT_TRUE(p.ReadTile(n, &jpeg, nullptr));
        paths.push_back("/tiles/" + std::to_string(l) + "/" + std::to_string(i) + "/" +
                        std::to_string(j) + ".jpg");
        bytes.push_back(Bytes(jpeg));
    }
    // More clients than a browser opens connections, each holding its connection open and
    // walking the tiles from its own starting point, twice over.
    constexpr int kClients = 12;
    std::atomic<int> wrong{0}, served{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            httplib::Client client = s.Client();
            client.set_keep_alive(true);
            for (size_t k = 0; k < 2 * paths.size(); ++k) {
                const size_t n = (k + size_t(c) * 7) % paths.size();
                const auto res = client.Get(paths[n]);
                if (!res || res->status != 200 || res->body != bytes[n])
                    ++wrong;
                else
                    ++served;
            }
        });
    }
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(served, kClients * 2 * int(paths.size()));
}

// The package as a split run leaves it between two tiles: the index and pack hold the first
// `stored` tiles, the configuration says unfinished and there is no ".GCP" file yet.
void CutBack(const std::string& dir, const LoadedPackage& whole, size_t stored) {
    const std::string base = dir + "/地图";
    std::filesystem::resize_file(base + ".sko", 16 * stored);
    const TileIndexEntry& last = whole.index[stored - 1];
    std::filesystem::resize_file(base + ".pack", last.offset + last.size);
    std::filesystem::remove(base + ".GCP");
}

TEST(PackageServer, APackageBeingWrittenIsServedAsFarAsItIsStored) {
    ServedPackage s;
    const std::string dir = s.fx.Dir();
    const LoadedPackage whole = LoadPackage(dir);
    // What the finished package holds, to be put back as the run "goes on".
    const std::string base = dir + "/地图";
    const std::string pack = ReadFileBytes(base + ".pack"), index = ReadFileBytes(base + ".sko"),
                      gcp = ReadFileBytes(base + ".GCP");
    const size_t stored = 7;
    CutBack(dir, whole, stored);
    s.Serve();
    httplib::Client client = s.Client();
    const auto tilePath = [&](size_t n) {
        int32_t l, i, j;
        whole.TilePosition(int64_t(n), &l, &i, &j);
        return "/tiles/" + std::to_string(l) + "/" + std::to_string(i) + "/" + std::to_string(j) +
               ".jpg";
    };
    const auto status = [&](size_t n) {
        const auto res = client.Get(tilePath(n));
        return res ? res->status : -1;
    };
    for (size_t n = 0; n < whole.index.size(); ++n)
        EXPECT_EQ(status(n), n < stored ? 200 : 404) << n;
    auto facts = client.Get("/package.json");
    ASSERT_TRUE(facts);
    EXPECT_NE(facts->body.find("\"tilesStored\":7,"), std::string::npos) << facts->body;
    EXPECT_NE(facts->body.find("\"complete\":false"), std::string::npos) << facts->body;
    EXPECT_NE(facts->body.find("\"survey\":null"), std::string::npos) << facts->body;

    // An index entry ahead of its bytes (the pack one byte short of it) is not served.
    WriteFileBytes(base + ".sko", index.substr(0, 16 * (stored + 1)));
    WriteFileBytes(base + ".pack",
                   pack.substr(0, whole.index[stored].offset + whole.index[stored].size - 1));
    EXPECT_EQ(status(stored), 404);

    // The run goes on to its end: the server follows without a restart.
    WriteFileBytes(base + ".pack", pack);
    WriteFileBytes(base + ".sko", index);
    WriteFileBytes(base + ".GCP", gcp);
    for (size_t n = 0; n < whole.index.size(); ++n) {
        const auto res = client.Get(tilePath(n));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200) << n;
        std::vector<uint8_t> jpeg;
        ASSERT_TRUE(whole.ReadTile(int64_t(n), &jpeg, nullptr));
        EXPECT_TRUE(res->body == Bytes(jpeg)) << n;
    }
    facts = client.Get("/package.json");
    EXPECT_NE(facts->body.find("\"complete\":true"), std::string::npos) << facts->body;

    // A resumed run cuts it back again: what is gone is no longer served.
    CutBack(dir, whole, 3);
    EXPECT_EQ(status(2), 200);
    EXPECT_EQ(status(3), 404);
}

// A real split run in another process, read while it writes: every tile the facts count as
// stored is served, and each equals the finished package's tile.
TEST(PackageServer, FollowsARunningSplit) {
    CliSplitFixture fx(2000, 1800);
    CreateOneDirectory(fx.Dir());
    const pid_t pid = Spawn({"split", fx.image, fx.folder});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForFirstTile(fx.Dir(), 2));
    PackageServer server(fx.Dir());
    std::string why;
    ASSERT_TRUE(server.Bind("127.0.0.1", 0, &why)) << why;
    ASSERT_TRUE(server.Start());
    httplib::Client client("127.0.0.1", server.Port());
    std::vector<std::pair<int64_t, std::string>> seen;  // tile number, bytes served
    LoadedPackage now = LoadPackage(fx.Dir());
    for (int round = 0; round < 5; ++round) {
        now = LoadPackage(fx.Dir());
        const int64_t stored = int64_t(now.index.size());
        for (int64_t n = std::max<int64_t>(0, stored - 3); n < stored; ++n) {
            int32_t l, i, j;
            if (!now.TilePosition(n, &l, &i, &j)) continue;
            const auto res = client.Get("/tiles/" + std::to_string(l) + "/" + std::to_string(i) +
                                        "/" + std::to_string(j) + ".jpg");
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 200) << n;
            seen.emplace_back(n, res->body);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(WaitExit(pid), 0);
    const LoadedPackage done = LoadPackage(fx.Dir());
    ASSERT_FALSE(seen.empty());
    for (const auto& [n, body] : seen) {
        std::vector<uint8_t> jpeg;
        ASSERT_TRUE(done.ReadTile(n, &jpeg, nullptr));
        EXPECT_TRUE(body == Bytes(jpeg)) << "tile " << n;
    }
}

// The facts the page shows, against the package's own files.
TEST(PackageServer, FactsDescribeLevelsSurveyAndBands) {
    for (const int bands : {1, 3}) {
        ServedPackage s(1000, 1000, bands);
        s.Serve();
        const auto res = s.Client().Get("/package.json");
        ASSERT_TRUE(res);
        const std::string& json = res->body;
        // 1000 x 1000: factors 1, 1.5, 2 and 3 with 4 x 4, 3 x 3, 2 x 2 and 2 x 2 tiles; the
        // fixture's pixels are 0.5 m from the corner east 500000, north 4000000.
        const char* const expected[] = {
            "\"width\":1000,\"height\":1000",
            "{\"level\":0,\"factor\":1,\"width\":1000,\"height\":1000,\"rows\":4,\"columns\":4,"
            "\"firstTile\":0,\"sizeNorth\":0.5,\"sizeEast\":0.5}",
            "{\"level\":1,\"factor\":1.5,\"width\":666,\"height\":666,\"rows\":3,\"columns\":3,"
            "\"firstTile\":16,\"sizeNorth\":0.75,\"sizeEast\":0.75}",
            "{\"level\":3,\"factor\":3,\"width\":333,\"height\":333,\"rows\":2,\"columns\":2,"
            "\"firstTile\":29,\"sizeNorth\":1.5,\"sizeEast\":1.5}]",
            "\"tilesStored\":33,\"tilesInLevels\":33",
            "\"complete\":true",
            "\"survey\":{\"originNorth\":4000000,\"originEast\":500000,\"sizeNorth\":0.5,"
            "\"sizeEast\":0.5,\"north\":4000000,\"south\":3999500,\"west\":500000,\"east\":"
            "500500}"};
        for (const char* e : expected)
            EXPECT_NE(json.find(e), std::string::npos) << e << "\n" << json;
        EXPECT_NE(json.find("\"bands\":" + std::to_string(bands) + ","), std::string::npos) << json;
    }
}

TEST(PackageServer, FactsQuoteNamesSafely) {
    LoadedPackage p;
    p.names.imageName = "a\"b\\c\nd";
    const std::string json = PackageFactsJson(p, 0, 1);
    EXPECT_NE(json.find("\"name\":\"a\\\"b\\\\c\\u000ad\""), std::string::npos) << json;
}

// A port in use is refused, not shared with the server already on it.
TEST(PackageServer, APortInUseIsRefused) {
    ServedPackage s(300, 300);
    s.Serve();
    PackageServer second(s.fx.Dir());
    std::string why;
    EXPECT_FALSE(second.Bind("127.0.0.1", s.server->Port(), &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(second.Bind("203.0.113.7", 0, &why)) << "an address not of this machine";

    // A server bound but never started gives its port back when it goes.
    int port = 0;
    {
        PackageServer unused(s.fx.Dir());
        ASSERT_TRUE(unused.Bind("127.0.0.1", 0, &why)) << why;
        port = unused.Port();
    }
    PackageServer again(s.fx.Dir());
    EXPECT_TRUE(again.Bind("127.0.0.1", port, &why)) << why;
}

// The command: usage, a folder that is no package, and Ctrl+C ending a running server.
TEST(PackageServer, CommandServesUntilInterrupted) {
    ServedPackage s(600, 400);
    const std::pair<std::string, int> refusals[] = {
        {"serve", 2},
        {"serve " + ShellQuote(s.fx.Dir()) + " --port", 2},
        {"serve " + ShellQuote(s.fx.Dir()) + " --port 70000", 2},
        {"serve " + ShellQuote(s.fx.Dir()) + " --colour red", 2},
        {"serve " + ShellQuote(s.fx.folder), 1},  // the folder above the package
        {"serve " + ShellQuote(s.fx.temp.File("nowhere")), 1}};
    for (const auto& [args, status] : refusals) {
        const CliResult r = RunCli("--lang en " + args);
        EXPECT_EQ(r.status, status) << args << "\n" << r.err;
        EXPECT_FALSE(r.err.empty()) << args;
    }

    const std::string out = s.fx.temp.File("serve.out");
    const pid_t pid = Spawn({"serve", s.fx.Dir(), "--port", "0"}, out);
    ASSERT_GT(pid, 0);
    int port = 0;
    for (int k = 0; k < 600 && port == 0; ++k) {  // up to a minute on a busy machine
        const std::string text = ReadFileBytes(out);
        const size_t at = text.find("http://127.0.0.1:");
        if (at != std::string::npos && text.find('\n', at) != std::string::npos)
            port = std::atoi(text.c_str() + at + 17);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_GT(port, 0) << ReadFileBytes(out);
    EXPECT_EQ(RawGet(port, "/package.json").first, 200);
    kill(pid, SIGINT);
    EXPECT_EQ(WaitExit(pid), 0);
    EXPECT_EQ(RawGet(port, "/package.json").first, -1) << "still serving after Ctrl+C";
}

}  // namespace
