// Times the map view's rendering on a large image: the first full-extent render after
// opening, a zoom-in click (one picture rebuild), a pan (a copy of the cached picture) and a
// zoom to one screen pixel per image pixel, at an 800 x 600 client size.
//
// Usage: bench_render_ui [--image PATH] [--width W --height H]
// Without --image it draws a W x H (default 10000 x 8000) three-band sample map GeoTIFF in the
// temporary folder first and removes it at the end.

#include <QApplication>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/MainFrame.h"
#include "app/Tessaril3View.h"
#include "bench/BenchFolder.h"

namespace {
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The offscreen platform reports window-manager hints it cannot pass on.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!text.contains("propagateSizeHints")) qt_message_output(type, context, text);
}

void SizeView(CMainFrame& frame, int w, int h) {
    for (int i = 0; i < 5 && frame.View()->size() != QSize(w, h); ++i) {
        const QSize extra = frame.size() - frame.View()->size();
        frame.resize(w + extra.width(), h + extra.height());
        QApplication::processEvents();
    }
}

// The time until the view shows the step's result in full detail (pictures are read off
// the window's thread), with the picture that serves it.
void Report(const char* what, Clock::time_point t0, CMainFrame& frame) {
    CMapDrawing& drawing = frame.View()->Drawing();
    drawing.WaitForPicture(600000);
    const double ms = MsSince(t0);
    const std::shared_ptr<RenderedPicture> p = drawing.Renderer().Latest();
    std::printf("%-38s %9.1f ms   picture %6d x %-6d of %6d x %-6d scale %.6f\n", what, ms,
                p ? p->window.width : 0, p ? p->window.height : 0, p ? p->grid.width : 0,
                p ? p->grid.height : 0, p ? p->scale : 0.0);
}
}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string image;
    int width = 10000, height = 8000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--image") == 0) image = argv[i + 1];
        if (std::strcmp(argv[i], "--width") == 0) width = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--height") == 0) height = std::atoi(argv[i + 1]);
    }
    qInstallMessageHandler(QuietHandler);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setOrganizationName("tessaril-bench");

    std::filesystem::path temp;
    if (image.empty()) {
        temp = std::filesystem::temp_directory_path() / "tessaril-bench-render";
        std::filesystem::create_directories(temp);
        image = (temp / "sample_10000x8000.tif").string();
        double makeSeconds = 0;
        if (!WriteBenchSource(image, width, height, &makeSeconds)) return 1;
        std::printf("wrote %d x %d x 3 GeoTIFF (%.0f MB) in %.1f s\n", width, height,
                    std::filesystem::file_size(image) / 1.0e6, makeSeconds);
    }

    int status = 0;
    {
        CMainFrame frame;
        frame.show();
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
        SizeView(frame, 800, 600);
        CMapManage& m = frame.mapManage;
        std::printf("client area %d x %d\n", frame.View()->width(), frame.View()->height());

        auto t0 = Clock::now();
        if (!frame.OpenImage(image)) {
            std::fprintf(stderr, "cannot open %s\n", image.c_str());
            status = 1;
        } else {
            Report("open + first full-extent render", t0, frame);
            t0 = Clock::now();
            frame.View()->Surface();
            Report("paint (present back buffer)", t0, frame);

            t0 = Clock::now();
            m.ZoomIn(400, 300, 400, 300);
            Report("zoom-in click render (0.75)", t0, frame);
            t0 = Clock::now();
            m.ZoomIn(400, 300, 400, 300);
            Report("second zoom-in click render", t0, frame);

            t0 = Clock::now();
            m.PanBy(400, 300, 300, 250);
            Report("pan render (cached picture)", t0, frame);

            // One screen pixel per image pixel: the picture covers the whole raster.
            const double upp = m.correction.EastPerPixel();
            const Coordinate c = m.ScreenToSurvey(400, 300);
            t0 = Clock::now();
            m.SetView(c.x - 300 * upp, c.y - 400 * upp, upp);
            Report("zoom to 1:1 render", t0, frame);

            t0 = Clock::now();
            m.FullExtent();
            Report("back to full extent render", t0, frame);
        }
    }
    if (!temp.empty()) std::filesystem::remove_all(temp);
    return status;
}
