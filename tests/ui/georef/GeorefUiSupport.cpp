/*
 * Implements the georeferencing test helpers. RecordedMessageBoxes takes the place of the global
 * message box service for its lifetime, records each box under a mutex and returns its fixed
 * answer. WaitForJobEnd keeps processing events until the pane's job ends. PointLines reads a
 * correction file and keeps its CTRLPOINT lines.
 */
#include "ui/georef/GeorefUiSupport.h"

#include <QTest>
#include <sstream>

#include "georef/ui/CorrectDlg.h"
#include "support/TestImages.h"

// The service that was current is saved before this one is installed, so the destructor can put it
// back. Nested recorders therefore unwind in reverse order.
RecordedMessageBoxes::RecordedMessageBoxes(MbResult a)
    : answer(a), previous_(GetMessageBoxService()) {
    SetMessageBoxService(this);
}

RecordedMessageBoxes::~RecordedMessageBoxes() { SetMessageBoxService(previous_); }

MbResult RecordedMessageBoxes::Show(const std::string& text, const std::string& caption,
                                    MbIcon icon, MbButtons buttons, void*) {
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.push_back(Box{text, caption, icon, buttons});
    return answer;
}

// Returns a copy taken under the lock, so callers can iterate without holding it.
std::vector<RecordedMessageBoxes::Box> RecordedMessageBoxes::Boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

std::vector<std::string> RecordedMessageBoxes::Texts() const {
    std::vector<std::string> texts;
    for (const Box& b : Boxes()) texts.push_back(b.text);
    return texts;
}

bool WaitForJobEnd(CCorrectDlg& pane, int timeoutMs) {
    // qWaitFor keeps the event loop running while it polls, so the job's completion signals can be
    // delivered.
    return QTest::qWaitFor([&] { return !pane.IsJobRunning(); }, timeoutMs);
}

std::vector<std::string> PointLines(const std::string& gclPath) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFileBytes(gclPath));
    std::string line;
    while (std::getline(in, line)) {
        // Strips a trailing CR so files with CRLF endings give the same lines as files with LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // rfind at position 0 is a prefix test: it keeps only lines that start with "CTRLPOINT:".
        if (line.rfind("CTRLPOINT:", 0) == 0) lines.push_back(line);
    }
    return lines;
}
