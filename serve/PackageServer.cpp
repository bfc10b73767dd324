#include "serve/PackageServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/FileObject.h"
#include "platform/FileSystem.h"
#include "serve/LivePackage.h"

#ifndef TESSARIL_LEAFLET_DIR
#define TESSARIL_LEAFLET_DIR "/usr/share/javascript/leaflet"
#endif

namespace {

// Threads that serve connections. A browser keeps up to six connections open to one host,
// each holding a thread while it idles, so a few browsers at once need more than a handful.
constexpr size_t kServingThreads = 32;
constexpr time_t kKeepAliveSeconds = 2;

// The files of the installed Leaflet that a page may ask for, by their name below /leaflet/.
const char* const kLeafletFiles[] = {"leaflet.js",
                                     "leaflet.css",
                                     "images/layers.png",
                                     "images/layers-2x.png",
                                     "images/marker-icon.png",
                                     "images/marker-icon-2x.png",
                                     "images/marker-shadow.png"};

std::string ContentType(const std::string& name) {
    const auto ends = [&](const char* s) {
        const size_t n = std::strlen(s);
        return name.size() >= n && name.compare(name.size() - n, n, s) == 0;
    };
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".js")) return "text/javascript; charset=utf-8";
    if (ends(".css")) return "text/css; charset=utf-8";
    if (ends(".png")) return "image/png";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".json")) return "application/json; charset=utf-8";
    return "application/octet-stream";
}

// A tag that changes with the tile's bytes (FNV-1a, 64 bits): a tile cut again by a resumed
// run gets a new tag, so a browser's copy is never taken for the new one.
std::string TagOf(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (const uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    char buf[24];
    std::snprintf(buf, sizeof buf, "\"%016llx\"", static_cast<unsigned long long>(h));
    return buf;
}

// If-None-Match: "*" or a list of tags, weak ones (W/"...") matching too.
bool TagListed(const std::string& header, const std::string& tag) {
    size_t pos = 0;
    while (pos < header.size()) {
        size_t comma = header.find(',', pos);
        if (comma == std::string::npos) comma = header.size();
        std::string item = header.substr(pos, comma - pos);
        const size_t a = item.find_first_not_of(" \t");
        const size_t b = item.find_last_not_of(" \t");
        item = a == std::string::npos ? std::string() : item.substr(a, b - a + 1);
        if (item.compare(0, 2, "W/") == 0) item.erase(0, 2);
        if (item == "*" || item == tag) return true;
        pos = comma + 1;
    }
    return false;
}

bool ReadSmallFile(const std::string& path, std::string* bytes) {
    CFileObject f;
    if (!f.Open(path, CFileObject::modeRead | CFileObject::shareDenyNone)) return false;
    const int64_t length = f.GetLength();
    if (length < 0 || length > (int64_t{1} << 26)) return false;
    bytes->resize(static_cast<size_t>(length));
    return length == 0 || f.Read(bytes->data(), static_cast<uint32_t>(length)) == length;
}

void NotFound(httplib::Response& res) {
    res.status = 404;
    res.set_content("not found\n", "text/plain; charset=utf-8");
}

// A level, row or column of a tile's address; the route allows at most nine digits.
int32_t IndexOf(const std::string& digits) {
    return static_cast<int32_t>(std::strtol(digits.c_str(), nullptr, 10));
}

}  // namespace

std::string LeafletFolder() {
    if (const char* dir = std::getenv("TESSARIL_LEAFLET_DIR"); dir && *dir) return dir;
    return TESSARIL_LEAFLET_DIR;
}

struct PackageServer::Impl {
    explicit Impl(const std::string& folder) : live(folder) {}
    LivePackage live;
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> ended{false};
    bool bound = false;
    std::atomic<bool> served{false};  // Start was called

    void Routes();
};

void PackageServer::Impl::Routes() {
    server.new_task_queue = [] { return new httplib::ThreadPool(kServingThreads); };
    server.set_keep_alive_timeout(kKeepAliveSeconds);
    // A response leaves in two writes (head, then body); waiting to merge them would cost a
    // delayed acknowledgement per tile.
    server.set_tcp_nodelay(true);
    // Only SO_REUSEADDR: the library's default would also set SO_REUSEPORT, with which a
    // second server on a port in use would start without a word and share its requests.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) res.set_content("not found\n", "text/plain; charset=utf-8");
    });

    const auto page = [](const std::string& name, httplib::Response& res) {
        for (const WebFile* f = kWebFiles; f->name; ++f) {
            if (name != f->name) continue;
            res.set_content(reinterpret_cast<const char*>(f->data), f->size, ContentType(name));
            res.set_header("Cache-Control", "no-cache");
            return;
        }
        NotFound(res);
    };
    server.Get(
        "/", [page](const httplib::Request&, httplib::Response& res) { page("index.html", res); });
    server.Get(
        R"(/([A-Za-z0-9_-]+\.(html|js|css|png|svg)))",
        [page](const httplib::Request& req, httplib::Response& res) { page(req.matches[1], res); });

    server.Get("/package.json", [this](const httplib::Request&, httplib::Response& res) {
        const auto snapshot = live.Current();
        res.set_content(snapshot->json, "application/json; charset=utf-8");
        res.set_header("Cache-Control", "no-store");
    });

    server.Get(R"(/tiles/(\d{1,9})/(\d{1,9})/(\d{1,9})\.jpg)", [this](const httplib::Request& req,
                                                                      httplib::Response& res) {
        const int32_t level = IndexOf(req.matches[1]);
        const int32_t row = IndexOf(req.matches[2]);
        const int32_t column = IndexOf(req.matches[3]);
        const auto snapshot = live.Current();
        const LoadedPackage& p = snapshot->package;
        std::vector<uint8_t> jpeg;
        const int64_t n = p.TileNumber(level, row, column);
        if (n < 0 || !p.ReadTile(n, &jpeg, nullptr)) return NotFound(res);
        const std::string tag = TagOf(jpeg);
        // Revalidated on every use: the package may be cut again under the same
        // names while the page is open.
        res.set_header("Cache-Control", "no-cache");
        res.set_header("ETag", tag);
        if (req.has_header("If-None-Match") &&
            TagListed(req.get_header_value("If-None-Match"), tag)) {
            res.status = 304;
            return;
        }
        res.set_content(reinterpret_cast<const char*>(jpeg.data()), jpeg.size(), "image/jpeg");
    });

    server.Get(R"(/leaflet/([a-z0-9./-]+))",
               [](const httplib::Request& req, httplib::Response& res) {
                   const std::string name = req.matches[1];
                   for (const char* allowed : kLeafletFiles) {
                       if (name != allowed) continue;
                       std::string bytes;
                       if (!ReadSmallFile(JoinPath(LeafletFolder(), name), &bytes)) break;
                       res.set_content(bytes, ContentType(name));
                       res.set_header("Cache-Control", "max-age=3600");
                       return;
                   }
                   NotFound(res);
               });
}

PackageServer::PackageServer(const std::string& packageFolder)
    : impl_(std::make_unique<Impl>(packageFolder)) {
    impl_->Routes();
}

PackageServer::~PackageServer() { Stop(); }

const std::string& PackageServer::Folder() const { return impl_->live.Folder(); }

bool PackageServer::Bind(const std::string& address, int port, std::string* error) {
    if (impl_->bound) {
        if (error) *error = "already listening";
        return false;
    }
    errno = 0;
    int bound = -1;
    if (port == 0)
        bound = impl_->server.bind_to_any_port(address);
    else if (port > 0 && port < 65536 && impl_->server.bind_to_port(address, port))
        bound = port;
    if (bound <= 0) {
        if (error) *error = errno != 0 ? std::strerror(errno) : "cannot listen there";
        return false;
    }
    impl_->bound = true;
    address_ = address;
    port_ = bound;
    return true;
}

std::string PackageServer::Url() const {
    const bool v6 = address_.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + address_ + "]" : address_) + ":" + std::to_string(port_) + "/";
}

bool PackageServer::Start() {
    if (!impl_->bound || impl_->served.exchange(true)) return false;
    impl_->thread = std::thread([this] {
        impl_->server.listen_after_bind();
        impl_->ended = true;
    });
    // Until it listens, a stop would go unnoticed and the thread would never end.
    while (!impl_->server.is_running() && !impl_->ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !impl_->ended;
}

void PackageServer::Stop() {
    if (!impl_->bound) return;
    // Only a listening server closes its socket when stopped: one bound and never started
    // is started for that, or the port would stay taken until the process ends.
    if (!impl_->served) Start();
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}
