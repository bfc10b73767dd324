// How a job starts: package mode, afresh or resumed as the user answers the start-up
// questions, or folder mode when the package files cannot be opened.
#include "platform/FileSystem.h"
#include "platform/FormatText.h"
#include "platform/MessageBox.h"
#include "platform/TextTable.h"
#include "raster/LargeImage.h"
#include "split/SplitJob.h"
#include "split/package/PackageCheck.h"

bool SplitJob::OpenPackageOrFolder(const SplitConfigState& config, bool configRead,
                                   bool damagedRecut, SplitOutcome* outcome) {
    // 3. Package mode, deciding with the user how to start; folder mode otherwise. A package
    // begun afresh has its configuration before any of its files: a job killed at any moment
    // leaves the settings it began with (the part size) to the one that continues it.
    const std::string xml = ConfigPath();
    const bool configFirst =
        config.status == -1 && !PathExists(xml) &&
        WriteSplitConfig(image_, 0, -1, -1, -1, image_.deleteBlackBG, image_.partSize) == 1;
    package_ = std::make_unique<CSplitPackage>(image_, names_.basePath);
    if (package_->Open(config.partIndex))
        return StartPackage(config, configRead, damagedRecut, outcome);
    if (!package_->OpenRefusal().empty()) return *outcome = Failed(package_->OpenRefusal()), false;
    package_.reset();
    if (configFirst) DeleteFilePath(xml);  // folder mode keeps no configuration
    folder_ = std::make_unique<CFolderSink>(names_.imageDir);
    sink_ = folder_.get();
    image_.lastLevel = image_.lastRow = image_.lastColumn = -1;
    tilesBefore_ = 0;
    return true;
}

bool SplitJob::StartPackage(const SplitConfigState& config, bool configRead, bool damagedRecut,
                            SplitOutcome* outcome) {
    sink_ = package_.get();
    std::string error;
    switch (damagedRecut ? Start::Fresh : AskHowToStart(config)) {
        case Start::Declined:
            return *outcome = DeclinedAtStart(config), false;
        case Start::Resume:
            if (!Resume(config, configRead, &error)) {
                if (error.empty() && image_.stopRequested.load() != 0) {
                    // Stopped while the package was being checked: nothing was changed.
                    package_->Close();
                    *outcome = SplitOutcome();
                    outcome->end = SplitEnd::Stopped;
                    return false;
                }
                return *outcome = Failed(error), false;
            }
            break;
        case Start::Fresh:
            if (!FreshRun(&error)) return *outcome = Failed(error), false;
            break;
    }
    // 5. The level count heads the level file.
    if (!package_->WriteLevelHeader(plan_.LevelCount(), &error))
        return *outcome = Failed(error), false;
    return true;
}

SplitJob::Start SplitJob::AskHowToStart(const SplitConfigState& config) {
    if (config.status == 1) {
        const MbResult r = ShowMessageBox(Tr(txt::kSplitRecutQuestion), Tr(txt::kPrompt),
                                          MbIcon::None, MbButtons::YesNo);
        return r == MbResult::Yes ? Start::Fresh : Start::Declined;
    }
    if (config.status == 0) {
        const MbResult r = ShowMessageBox(Tr(txt::kSplitContinueQuestion), Tr(txt::kPrompt),
                                          MbIcon::None, MbButtons::YesNoCancel);
        if (r == MbResult::Yes) return Start::Resume;
        return r == MbResult::No ? Start::Fresh : Start::Declined;
    }
    return Start::Fresh;
}

SplitOutcome SplitJob::DeclinedAtStart(const SplitConfigState& config) {
    if (config.status == 1) {
        // Said complete, but not whole: no "already complete" for it.
        std::string why;
        if (!PackageHoldsEveryTile(names_.imageDir, plan_, &why))
            return Declined(false, FormatText(Tr(txt::kSplitConfigSaysComplete), why.c_str()));
    }
    return Declined(config.status == 1);
}

bool SplitJob::FreshRun(std::string* error) {
    image_.lastLevel = image_.lastRow = image_.lastColumn = -1;
    image_.partIndex = 1;
    // The new configuration comes first: a run killed while the package is being emptied
    // then finds "nothing stored yet" and starts afresh, never a position the package lost.
    if (!WriteSplitConfig(image_, 0, -1, -1, -1, image_.deleteBlackBG, image_.partSize)) {
        *error = ConfigFailedText();
        return false;
    }
    tilesBefore_ = 0;
    return package_->PrepareFreshRun(error);
}

void SplitJob::TakeOverSettings(const SplitConfigState& config, bool configRead) {
    if (config.partSize > 1048576 || (configRead && image_.takeRecordedPartSize))
        image_.partSize = config.partSize;
    // From a file that could not be read there is no switch to take over: keep the job's.
    if (configRead) image_.deleteBlackBG = config.deleteBlackBG;
    Send(kBmSetCheck, image_.deleteBlackBG == 1 ? 1 : 0, kBlackBgCheckBoxId);
}

bool SplitJob::Resume(const SplitConfigState& config, bool configRead, std::string* error) {
    if (config.first < 0) {
        // Nothing was stored yet: start the same package again with its recorded settings.
        TakeOverSettings(config, configRead);
        return FreshRun(error);
    }
    // The pack is cut back with the part size that divided it, whatever its value.
    const uint64_t partSize = configRead ? config.partSize : image_.partSize;
    ResumePoint point;
    if (!package_->SeekResumePoint(config.first, config.second, config.third, partSize,
                                   config.partIndex, plan_, &point, error))
        return false;
    TakeOverSettings(config, configRead);
    image_.lastLevel = config.first;
    image_.lastRow = config.second;
    image_.lastColumn = config.third;
    tilesBefore_ = point.tilesStored;
    if (!configRead) {
        // The continued package needs a configuration that later saves can update.
        WriteSplitConfig(image_, 0, image_.lastLevel, image_.lastRow, image_.lastColumn,
                         image_.deleteBlackBG, image_.partSize);
        if (!SaveConfig(error)) return false;
    }
    return true;
}
