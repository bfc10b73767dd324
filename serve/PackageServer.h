#pragma once
// A small HTTP server over one split package as it lies on disk, nothing unpacked:
//   GET /                          the preview page (Leaflet, pixel coordinates)
//   GET /package.json              the package's facts (PackageFactsJson)
//   GET /tiles/LEVEL/ROW/COLUMN.jpg the tile descrambled, as `tessaril-cli extract` writes it
//   GET /leaflet/...               Leaflet from the system's installed copy
// Everything else is 404; no request names a file by its path. Serves many clients at once.

#include <memory>
#include <string>

// The page's files, compiled in from web/: name (as requested below "/"), bytes.
struct WebFile {
    const char* name;
    const unsigned char* data;
    unsigned long size;
};
// Ends with an entry whose name is null.
extern const WebFile kWebFiles[];

// Where the system's Leaflet is installed (leaflet.js, leaflet.css, images/).
std::string LeafletFolder();

class PackageServer {
public:
    explicit PackageServer(const std::string& packageFolder);
    ~PackageServer();  // stops and waits for the serving thread
    PackageServer(const PackageServer&) = delete;
    PackageServer& operator=(const PackageServer&) = delete;

    // Listens on address:port; port 0 takes a free port. False with the reason when the
    // address cannot be bound (in use, not this machine's, not an address).
    bool Bind(const std::string& address, int port, std::string* error);
    int Port() const { return port_; }
    // http://ADDRESS:PORT/ of the bound socket.
    std::string Url() const;

    // Serves on a thread of its own until Stop(); false when not bound.
    bool Start();
    // Ends serving; connections still open are closed. Safe to call more than once.
    void Stop();

    const std::string& Folder() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string address_;
    int port_ = 0;
};
